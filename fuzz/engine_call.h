// SPDX-License-Identifier: MIT
// One checked call of the engine's C interface, shared by the engine fuzzers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vexplot.h"

namespace ormel_fuzz {

// Every outcome the interface documents is fine; anything else (an internal
// fault turned into -99, output together with an error, a text with no
// terminator) stops the run so libFuzzer keeps the input.
inline void ConvertChecked(const char* svg, const char* config, std::uint32_t format) {
    char* text = nullptr;
    char* error = nullptr;
    const std::int32_t status = vexplot_convert(svg, config, format, &text, &error);
    bool bad = false;
    if (status == 0) {
        bad = text == nullptr || error != nullptr;
    } else if (status == -1 || status == -2 || status == -3) {
        bad = text != nullptr || error == nullptr;
    } else {
        bad = true;
    }
    if (bad) {
        std::fprintf(stderr, "vexplot_convert: unexpected outcome status=%d text=%s error=%s\n", status,
                     text ? "set" : "null", error ? error : "null");
        std::abort();
    }
    // Reading the whole text proves it is terminated and readable.
    volatile std::size_t n = std::strlen(text ? text : error);
    (void)n;
    vexplot_free_string(text);
    vexplot_free_string(error);
}

}  // namespace ormel_fuzz
