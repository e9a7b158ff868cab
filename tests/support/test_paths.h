// SPDX-License-Identifier: MIT
#pragma once

// Where the source tree, the build and the programs under test lie. The build
// generates their definitions, so no absolute path is on a suite's compile
// line and the compiler cache serves a clone of the tree in another folder.
namespace test_support {

const char* SourceDir();
const char* FixturesDir();  // tests/fixtures
const char* BinaryDir();

// Programs of this build; "" where this build has none (the window programs
// need Qt).
const char* ToolExe();       // ormelcut-tool
const char* WindowExe();     // ormelcut-window
const char* StubToolExe();   // the tool's shell with a stand-in window
const char* ConvertExe();    // vexplot-convert
const char* CmakeCommand();  // the cmake that configured this build

}  // namespace test_support
