# SPDX-License-Identifier: MIT
# The engine as a shared library for other programs: libvexplot.so.N built
# from the static `vexplot` linked whole, exporting the C interface only, with
# its header, a pkg-config file and a CMake package. The tools keep linking the
# static libraries.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The linker wants one object of the library's own.
set(vx_shared_src ${CMAKE_CURRENT_BINARY_DIR}/vexplot_shared.cpp)
file(CONFIGURE OUTPUT ${vx_shared_src}
     CONTENT "// libvexplot.so is the static engine linked whole; see cmake/engine_package.cmake.\n")
add_library(vexplot_shared SHARED ${vx_shared_src})
target_link_libraries(vexplot_shared PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vexplot>")
set(vx_version_script ${PROJECT_SOURCE_DIR}/cmake/vexplot.map)
target_link_options(vexplot_shared PRIVATE "LINKER:--version-script=${vx_version_script}")
# Every symbol resolved at link time, except under clang's sanitizers: their
# runtime lives in the executable that loads the library.
if(NOT (ORMEL_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
  target_link_options(vexplot_shared PRIVATE "LINKER:--no-undefined")
endif()
target_include_directories(vexplot_shared INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/engine/ffi>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
set_target_properties(vexplot_shared PROPERTIES
  OUTPUT_NAME vexplot
  EXPORT_NAME vexplot
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  LINKER_LANGUAGE CXX
  LINK_DEPENDS ${vx_version_script}
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)

install(TARGETS vexplot_shared EXPORT vexplotTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/engine/ffi/vexplot.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# CMake package: find_package(vexplot) gives vexplot::vexplot.
set(vx_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vexplot)
install(EXPORT vexplotTargets NAMESPACE vexplot:: DESTINATION ${vx_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vexplotConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vexplotConfig.cmake INSTALL_DESTINATION ${vx_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vexplotConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vexplotConfig.cmake ${PROJECT_BINARY_DIR}/vexplotConfigVersion.cmake
  DESTINATION ${vx_cmake_dir})

# pkg-config: written at install time, so that `cmake --install --prefix P`
# gets P into the file whatever prefix the build was configured with.
set(vx_pc ${PROJECT_BINARY_DIR}/pkgconfig/vexplot.pc)
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(version \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/vexplot.pc.in\" \"${vx_pc}\" @ONLY)
")
install(FILES ${vx_pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
