// SPDX-License-Identifier: MIT
// Unicode white-space trimming shared by the configuration reader and the
// SVG intake.
#include "core/model/config.h"

namespace vexplot {
namespace {

bool is_ascii_white(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Length of the Unicode white-space character at t[i] (UTF-8), or 0.
std::size_t white_len(std::string_view t, std::size_t i) {
    const std::size_t left = t.size() - i;
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[i + k]); };
    if (left >= 1 && is_ascii_white(b(0))) return 1;
    if (left >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // NEL, NBSP
    if (left < 3) return 0;  // a cut-off sequence is never white space
    if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                   // ogham space
    if (b(0) == 0xE2 && b(1) == 0x80 &&
        ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;                                                                 // en quad..hair, LS, PS, NNBSP
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                   // medium math space
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                   // ideographic space
    return 0;
}

}  // namespace

std::string_view trim_unicode_white(std::string_view t) {
    std::size_t start = 0;
    while (start < t.size()) {
        const std::size_t n = white_len(t, start);
        if (n == 0) break;
        start += n;
    }
    std::size_t end = t.size();
    while (end > start) {
        // Step back over one UTF-8 character and test it.
        std::size_t k = end - 1;
        while (k > start && (static_cast<unsigned char>(t[k]) & 0xC0) == 0x80) --k;
        const std::size_t n = white_len(t, k);
        if (n == 0 || k + n != end) break;
        end = k;
    }
    return t.substr(start, end - start);
}

}  // namespace vexplot
