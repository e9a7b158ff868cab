// SPDX-License-Identifier: MIT
// Fuzzed CutConfig JSON through a whole conversion: the values the reader
// accepts (huge, tiny, negative, zero) reach every stage and writer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine_call.h"

namespace {

// Small, but with every kind of segment and shape the stages treat apart:
// straight and curved edges, arcs, a nested hole, an open path, a dot.
constexpr const char* kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60mm\" height=\"40mm\" viewBox=\"0 0 60 40\">"
    "<path d=\"M2 2 L30 2 L30 20 Q16 30 2 20 Z\"/>"
    "<path d=\"M8 6 L20 6 L20 14 L8 14 Z\" fill=\"#ff0000\"/>"
    "<circle cx=\"45\" cy=\"12\" r=\"8\"/>"
    "<path d=\"M35 30 C40 25 50 35 55 30 A4 6 20 0 1 58 36\" fill=\"none\"/>"
    "<path d=\"M10 35 L10.0001 35\"/>"
    "</svg>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string config(reinterpret_cast<const char*>(data), size);
    // The writers share one device stage; all six formats differ after it.
    for (std::uint32_t format = 0; format < 6; ++format) ormel_fuzz::ConvertChecked(kSvg, config.c_str(), format);
    return 0;
}
