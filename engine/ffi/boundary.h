// SPDX-License-Identifier: MIT
// Helpers for the C boundary: input checks, engine-owned copies of texts and
// the guard that keeps C++ exceptions from crossing extern "C".
#pragma once

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "core/writer/text_buffer.h"
#include "ffi/vexplot.h"

namespace vexplot::ffi {

// Strict UTF-8 check of a NUL-terminated text: no overlong forms, no
// surrogates, nothing above U+10FFFF. A null pointer is not valid.
bool is_valid_utf8(const char* text) noexcept;

// Copies for the caller, allocated with malloc and released by
// vexplot_free_string; null only when memory runs out. A text holding a NUL
// byte could not be read back whole, so it is replaced: the output by the
// empty text, an error by "error".
char* copy_output_text(std::string_view text) noexcept;
// copy_output_text without the copy: the buffer's own memory is handed over.
char* hand_out_text(TextBuffer text) noexcept;
char* copy_error_text(std::string_view text) noexcept;

inline constexpr std::int32_t kInternalStatus = VEXPLOT_INTERNAL;

// Runs body(out_text, out_error) and turns any exception into status -99
// with "内部错误: " and the exception's message. A text already handed to
// out_text is taken back, so failure never comes with output. The pointers
// that out_text and out_error designate must hold null or an engine text.
template <class Body>
std::int32_t guard(Body&& body, char** out_text, char** out_error) noexcept {
    const char* detail = nullptr;
    std::string what;
    try {
        return body(out_text, out_error);
    } catch (const std::bad_alloc&) {
        detail = "内存不足";
    } catch (const std::exception& e) {
        try {
            what = e.what();
            detail = what.c_str();
        } catch (...) {
            detail = "内存不足";
        }
    } catch (...) {
        detail = "未知异常";
    }
    if (out_text && *out_text) {
        std::free(*out_text);
        *out_text = nullptr;
    }
    if (out_error) {
        std::free(*out_error);
        *out_error = nullptr;
        try {
            *out_error = copy_error_text(std::string("内部错误: ") + detail);
        } catch (...) {
            *out_error = copy_error_text("内部错误: 内存不足");
        }
    }
    return kInternalStatus;
}

}  // namespace vexplot::ffi
