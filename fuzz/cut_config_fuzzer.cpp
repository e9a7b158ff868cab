// SPDX-License-Identifier: MIT
// The CutConfig JSON reader alone. Besides surviving the text, the reader must
// give the same answer when the text is wrapped in white space (the reader
// trims), and every failure must be a JSON error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/model/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto plain = vexplot::read_cut_config(text);
    if (!plain.ok() && plain.error.kind != vexplot::ErrorKind::JsonParse) {
        std::fprintf(stderr, "read_cut_config: failure of kind %d\n", static_cast<int>(plain.error.kind));
        std::abort();
    }
    const std::string wrapped = " \n\t" + std::string(text) + "\r\n ";
    const auto padded = vexplot::read_cut_config(wrapped);
    if (plain.ok() != padded.ok() || (plain.ok() && !(*plain.value == *padded.value))) {
        std::fprintf(stderr, "read_cut_config: surrounding white space changed the result\n");
        std::abort();
    }
    return 0;
}
