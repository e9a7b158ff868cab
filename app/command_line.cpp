// SPDX-License-Identifier: MIT
#include "app/command_line.h"

#include <limits>

namespace cut_app {

// Only entries 1 through size-2 are compared, so entry 0 (the program) is never taken as a name,
// and an entry with nothing after it never matches. For example, {"tool", "--send"} gives the
// empty text. Unlike OptionValue and HasFlag, it does not skip the values of other options.
std::string FindOption(const std::vector<std::string>& args, std::string_view name) {
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == name) return args[i + 1];
    }
    return {};
}

namespace {

// Every option of the tool: whether it takes the next argument as its value.
struct OptionSpec {
    std::string_view name;
    bool takesValue;
};
// This is the one table that Known, TakesValue, SplitAttachedValues, UnknownOptions, OptionValue
// and HasFlag all consult. An option missing from it is reported by UnknownOptions, its "=value"
// is not split, and its value is not skipped by the scans.
constexpr OptionSpec kOptions[] = {
    {"--job", true},
    {"--svg", true},
    {"--export-plt", true},
    {"--export-device", true},
    {"--send", true},
    {"--send-file", true},
    {"--profile", true},
    {"--ui-dpi", true},
    {"--list-profiles", false},
    {"--help", false},
    {"-h", false},
    {"--version", false},
    // production: copies, weeding, passes, presets, test cut
    {"--copies", true},
    {"--gap", true},
    {"--media-width", true},
    {"--weed-box", true},
    {"--passes", true},
    {"--preset", true},
    {"--test-cut-at", true},
    {"--weed-lines", false},
    {"--test-cut", false},
};

// A linear, exact, whole-string search that returns a pointer into the static table. Anything not
// listed gives null, including a still-attached "--job=x".
const OptionSpec* Known(std::string_view arg) {
    for (const OptionSpec& option : kOptions) {
        if (arg == option.name) return &option;
    }
    return nullptr;
}

bool TakesValue(std::string_view arg) {
    const OptionSpec* option = Known(arg);
    return option && option->takesValue;
}

}  // namespace

// For example, {"tool", "--job=a=b", "--help=x"} becomes {"tool", "--job", "a=b", "--help=x"}. The
// first '=' splits, so later ones stay in the value, and a flag that takes no value is left whole.
// Entry 0 is never split.
std::vector<std::string> SplitAttachedValues(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    out.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const std::size_t eq = arg.find('=');
        if (i > 0 && eq != std::string::npos && TakesValue(std::string_view(arg).substr(0, eq))) {
            out.push_back(arg.substr(0, eq));
            out.push_back(arg.substr(eq + 1));
        } else {
            out.push_back(arg);
        }
    }
    return out;
}

std::vector<std::string> UnknownOptions(const std::vector<std::string>& args) {
    std::vector<std::string> unknown;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (TakesValue(arg)) {
            ++i;  // its value may look like anything
            continue;
        }
        // The size check keeps a lone "-" (standard input) from being reported as an unknown
        // option.
        if (!Known(arg) && arg.size() > 1 && arg[0] == '-') unknown.push_back(arg);
    }
    return unknown;
}

// The scan skips the entry after each value option, so a value is never read as an option. For
// example, in {"tool", "--job", "--svg"}, asking for "--svg" gives nullopt because "--svg" is the
// job's value. Asking for "--job" gives empty text, because its next entry is one of the tool's
// options.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::string_view name) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        // The first occurrence decides, and later repeats are not looked at.
        if (args[i] == name) return i + 1 < args.size() && !Known(args[i + 1]) ? args[i + 1] : std::string();
        if (TakesValue(args[i])) ++i;
    }
    return std::nullopt;
}

// A value option's value is skipped, so in {"tool", "--job", "--help"} the "--help" is the job's
// value and the result is false.
bool HasFlag(const std::vector<std::string>& args, std::string_view name) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (TakesValue(args[i])) {
            ++i;
            continue;
        }
        if (args[i] == name) return true;
    }
    return false;
}

bool WantsWindow(const std::vector<std::string>& args) {
    for (std::string_view flag : {"--help", "-h", "--version", "--list-profiles"}) {
        if (HasFlag(args, flag)) return false;
    }
    // --export-plt and --send count only with a nonempty value, by FindOption's rule.
    // --export-device counts even without a value, because OptionValue then gives empty text
    // rather than nullopt.
    return FindOption(args, "--export-plt").empty() && FindOption(args, "--send").empty() &&
           !OptionValue(args, "--export-device");
}

// For example, "  -12ab" gives -12, while "", "+" or "abc" give 0.
std::int32_t ParseDecimalInt(std::string_view text) {
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < text.size() && blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate in 64 bits and stop growing once past the 32-bit range.
    std::int64_t value = 0;
    // The cap is 2^31, one above the int32 maximum, so "-2147483648" is reached exactly and
    // returns the int32 minimum. Once the value passes the cap, no more digits are added, so the
    // value stays below about 10 * 2^31 and a digit run of any length cannot overflow 64 bits.
    const std::int64_t cap = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value <= cap) value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// For example, a request of 500 is outside 72..480, so with systemDpi 0 and screenDpi 110 the
// result is 110. A request of 0, as ParseDecimalInt gives for an empty value, falls through the
// same way.
int ChooseUiDpi(std::int32_t requested, int systemDpi, int screenDpi) {
    if (requested >= 72 && requested <= 480) return requested;
    if (systemDpi > 0) return systemDpi;
    if (screenDpi > 0) return screenDpi;
    return 96;
}

}  // namespace cut_app
