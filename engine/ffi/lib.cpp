// SPDX-License-Identifier: MIT
// The engine's C interface: argument checks, the pipeline call, and texts
// handed to the caller in malloc'd memory.
#include "ffi/vexplot.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/pipeline.h"
#include "core/svg/svg_intake_paths.h"
#include "ffi/boundary.h"
#include "vexplot_build_stamp.h"

namespace vexplot::ffi {
namespace {

// These messages go out through out_error for argument failures, always with kArgumentStatus.
constexpr const char* kBadSvg = "SVG 输入指针非法或不是合法 UTF-8";
constexpr const char* kBadConfig = "config_json 不是合法 UTF-8";
constexpr const char* kBadFormat = "format 非法，只能是 0/1/2/3/4/5";
constexpr const char* kBadFormatList = "formats 须为 1 到 6 个格式";
constexpr const char* kNoWriter = "write 回调为空";
constexpr const char* kStopped = "输出被接收方停止";
constexpr std::int32_t kArgumentStatus = VEXPLOT_INVALID_CONFIG;

// Allocates size + 1 bytes for the closing NUL and returns null when malloc fails. An empty view
// gives a one-byte text, and the memcpy is skipped for it.
char* copy_text(std::string_view text) noexcept {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (!out) return nullptr;
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return out;
}

// Sets *out_error only when the caller asked for it. If the copy fails the text is null, but the
// status is still VEXPLOT_INVALID_CONFIG.
std::int32_t argument_error(const char* message, char** out_error) noexcept {
    if (out_error) *out_error = copy_text(message);
    return kArgumentStatus;
}

// The checks every conversion entry makes first, in this order; 0 when they pass.
std::int32_t check_arguments(const char* svg, const char* config_json, std::uint32_t format, char** out_error) {
    // A null svg fails here, but config_json may be null. The order is svg, then config, then
    // format.
    if (!is_valid_utf8(svg)) return argument_error(kBadSvg, out_error);
    if (config_json && !is_valid_utf8(config_json)) return argument_error(kBadConfig, out_error);
    // format is unsigned, so this one test bounds it to 0..5.
    if (format >= VEXPLOT_FORMAT_COUNT) return argument_error(kBadFormat, out_error);
    return 0;
}

std::int32_t convert(const char* svg, const char* config_json, std::uint32_t format, char** out_text,
                     char** out_error) {
    if (const std::int32_t bad = check_arguments(svg, config_json, format, out_error)) return bad;

    // A null config_json is passed to the pipeline as an empty view.
    auto result = run_pipeline_text(svg, config_json ? std::string_view(config_json) : std::string_view(),
                                    static_cast<OutputFormat>(format));
    if (!result.ok()) {
        if (out_error) *out_error = copy_error_text(result.error.text());
        return result.error.status();
    }
    if (out_text) {
        // The buffer's memory goes to the caller without a copy. A null result is thrown as
        // bad_alloc, and guard turns that into VEXPLOT_INTERNAL.
        char* text = hand_out_text(std::move(*result.value));
        if (!text) throw std::bad_alloc();
        *out_text = text;
    }
    return 0;
}

// Sets the largest format list and the size of the staging array below.
constexpr std::size_t kMaxFormats = VEXPLOT_FORMAT_COUNT;

// Texts are handed out only once every one of them exists, so a failure
// part way never leaves the caller owning some of them.
std::int32_t convert_formats(const char* svg, const char* config_json, const std::uint32_t* formats,
                             std::size_t count, char** out_texts, char** out_error) {
    // Format 0 always passes, so only svg and config are really checked here. The entries of the
    // list are checked one by one below.
    if (const std::int32_t bad = check_arguments(svg, config_json, 0, out_error)) return bad;
    // Example: count 7 is rejected even if all seven entries are valid.
    if (formats == nullptr || count == 0 || count > kMaxFormats) return argument_error(kBadFormatList, out_error);
    std::vector<OutputFormat> list;
    for (std::size_t i = 0; i < count; ++i) {
        // Example: formats {1, 9} passes the list check and then fails here with kBadFormat.
        if (formats[i] >= VEXPLOT_FORMAT_COUNT) return argument_error(kBadFormat, out_error);
        list.push_back(static_cast<OutputFormat>(formats[i]));
    }

    auto result = run_pipeline_texts(svg, config_json ? std::string_view(config_json) : std::string_view(), list);
    if (!result.ok()) {
        if (out_error) *out_error = copy_error_text(result.error.text());
        return result.error.status();
    }
    // With a null out_texts, the texts are made and then dropped, and the call reports 0.
    if (!out_texts) return 0;
    char* handed[kMaxFormats] = {};
    for (std::size_t i = 0; i < count; ++i) {
        handed[i] = hand_out_text(std::move((*result.value)[i]));
        if (!handed[i]) {
            // Frees only the texts handed over so far, so the caller's entries stay as the entry
            // point set them: null.
            for (std::size_t k = 0; k < i; ++k) std::free(handed[k]);
            throw std::bad_alloc();
        }
    }
    // Entries are written only after every hand-over has succeeded.
    for (std::size_t i = 0; i < count; ++i) out_texts[i] = handed[i];
    return 0;
}

std::int32_t svg_paths(const char* svg, const char* config_json, char** out_json, char** out_error) {
    if (const std::int32_t bad = check_arguments(svg, config_json, 0, out_error)) return bad;
    // The configuration is read on its own here, and its errors keep their own status and text.
    auto config = read_cut_config(config_json ? std::string_view(config_json) : std::string_view());
    if (!config.ok()) {
        if (out_error) *out_error = copy_error_text(config.error.text());
        return config.error.status();
    }
    auto result = svg_paths_json(svg, *config.value);
    if (!result.ok()) {
        if (out_error) *out_error = copy_error_text(result.error.text());
        return result.error.status();
    }
    if (out_json) {
        // The text is copied rather than handed over. If it contains a NUL byte, the empty text is
        // returned instead.
        char* text = copy_output_text(*result.value);
        if (!text) throw std::bad_alloc();
        *out_json = text;
    }
    return 0;
}

// Bundles the caller's callback with its user pointer, so hand_on can serve as the TextSink
// function with &receiver as its argument.
struct Receiver {
    vexplot_write_fn write;
    void* user;
};

bool hand_on(void* user, const char* data, std::size_t size) {
    // The C reader of a piece could not tell such a byte from its end.
    if (std::memchr(data, '\0', size) != nullptr) throw std::logic_error("输出含有 NUL 字节");
    const auto* receiver = static_cast<const Receiver*>(user);
    // Any callback result other than 0 gives false.
    return receiver->write(receiver->user, data, size) == 0;
}

std::int32_t convert_to(const char* svg, const char* config_json, std::uint32_t format, vexplot_write_fn write,
                        void* user, char** out_error) {
    if (const std::int32_t bad = check_arguments(svg, config_json, format, out_error)) return bad;
    if (write == nullptr) return argument_error(kNoWriter, out_error);

    Receiver receiver{write, user};
    // Only TextSinkStopped is caught here. Any other exception, including the NUL-byte logic_error
    // from hand_on, reaches guard and gives VEXPLOT_INTERNAL.
    try {
        auto error = run_pipeline_to(svg, config_json ? std::string_view(config_json) : std::string_view(),
                                     static_cast<OutputFormat>(format), TextSink{&hand_on, &receiver});
        if (error) {
            if (out_error) *out_error = copy_error_text(error->text());
            return error->status();
        }
    } catch (const TextSinkStopped&) {
        if (out_error) *out_error = copy_error_text(kStopped);
        return VEXPLOT_OUTPUT_STOPPED;
    }
    return 0;
}

}  // namespace

// Example: E0 80 80 decodes to 0 with two extra bytes, which is below 0x800, so this overlong form
// fails. ED A0 80 decodes to 0xD800, a surrogate, and also fails.
bool is_valid_utf8(const char* text) noexcept {
    if (!text) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        // 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;  // continuation byte first, C0/C1 overlong lead, or beyond U+10FFFF
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = p[k];  // a NUL here fails the test and stops the scan
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
        // Example: F4 90 80 80 decodes to 0x110000, which is above 0x10FFFF, so it fails.
        if (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
        p += extra + 1;
    }
    return true;
}

char* hand_out_text(TextBuffer text) noexcept {
    // A NUL byte inside the buffer is detected before release. The buffer is then dropped and an
    // empty text is copied instead.
    if (!text.empty() && std::memchr(text.data(), '\0', text.size()) != nullptr) return copy_text("");
    return text.release();
}

char* copy_output_text(std::string_view text) noexcept {
    if (text.find('\0') != std::string_view::npos) return copy_text("");
    return copy_text(text);
}

char* copy_error_text(std::string_view text) noexcept {
    if (text.find('\0') != std::string_view::npos) return copy_text("error");
    return copy_text(text);
}

}  // namespace vexplot::ffi

extern "C" {

int32_t vexplot_convert(const char* svg, const char* config_json, uint32_t format, char** out_text,
                        char** out_error) {
    // The outputs are nulled before guard runs, because guard frees whatever they hold on failure.
    if (out_text) *out_text = nullptr;
    if (out_error) *out_error = nullptr;
    return vexplot::ffi::guard(
        [&](char** text, char** error) { return vexplot::ffi::convert(svg, config_json, format, text, error); },
        out_text, out_error);
}

int32_t vexplot_convert_to(const char* svg, const char* config_json, uint32_t format, vexplot_write_fn write,
                           void* user, char** out_error) {
    if (out_error) *out_error = nullptr;
    // Nothing is passed as out_text, so guard has no text to take back.
    return vexplot::ffi::guard(
        [&](char**, char** error) { return vexplot::ffi::convert_to(svg, config_json, format, write, user, error); },
        nullptr, out_error);
}

int32_t vexplot_convert_formats(const char* svg, const char* config_json, const uint32_t* formats, size_t count,
                                char** out_texts, char** out_error) {
    if (out_texts) {
        // All `count` entries are nulled before any check runs, so a rejected list still leaves
        // them null. Guard is not given this array.
        for (size_t i = 0; i < count; ++i) out_texts[i] = nullptr;
    }
    if (out_error) *out_error = nullptr;
    return vexplot::ffi::guard(
        [&](char**, char** error) {
            return vexplot::ffi::convert_formats(svg, config_json, formats, count, out_texts, error);
        },
        nullptr, out_error);
}

int32_t vexplot_svg_paths(const char* svg, const char* config_json, char** out_json, char** out_error) {
    if (out_json) *out_json = nullptr;
    if (out_error) *out_error = nullptr;
    return vexplot::ffi::guard(
        [&](char** json, char** error) { return vexplot::ffi::svg_paths(svg, config_json, json, error); }, out_json,
        out_error);
}

// free of a null pointer does nothing, so null may be passed.
void vexplot_free_string(char* text) { std::free(text); }

// The returned texts are static literals, and any value outside the enum falls through to "unknown
// status".
const char* vexplot_status_text(int32_t status) {
    switch (status) {
        case VEXPLOT_OK: return "the text was produced";
        case VEXPLOT_SVG_PARSE: return "the SVG document is empty or could not be read";
        case VEXPLOT_INVALID_CONFIG: return "invalid argument or configuration value";
        case VEXPLOT_JSON_PARSE: return "the configuration is not a valid cut configuration JSON document";
        case VEXPLOT_OUT_OF_RANGE: return "input beyond the device's range";
        case VEXPLOT_LAYOUT: return "the layout could not be made";
        case VEXPLOT_OUTPUT_STOPPED: return "the receiver of the text stopped the conversion";
        case VEXPLOT_INTERNAL: return "internal error in the engine";
    }
    return "unknown status";
}

const char* vexplot_version(void) { return VEXPLOT_VERSION_TEXT; }

const char* vexplot_git_hash(void) { return VEXPLOT_BUILD_STAMP; }

// Unlike the two calls above, this one returns memory the caller owns, to be released with
// vexplot_free_string. It is null if malloc fails.
char* vexplot_version_full(void) { return vexplot::ffi::copy_text(VEXPLOT_VERSION_TEXT "+" VEXPLOT_BUILD_STAMP); }

}  // extern "C"
