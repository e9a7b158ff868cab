// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

using cut_app::FindOption;

// FindOption only looks after entry 0, the program name. It needs a whole argument that matches
// exactly, so case, a leading space or an attached "=value" all miss. It returns the entry after
// the first match, or an empty string when there is no match or nothing follows.
TEST(FindOption, ExactWholeArgumentWithTheNextAsValue) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(FindOption({"tool", "--job", "a.json"}, "--job"), "a.json");
    EXPECT_EQ(FindOption({"tool", "--export-plt", "o.plt", "--job", "a.json"}, "--job"), "a.json");
    EXPECT_EQ(FindOption({"tool", "--job", "a.json", "--job", "b.json"}, "--job"), "a.json");
    EXPECT_EQ(FindOption({"tool", "--job"}, "--job"), "");
    EXPECT_EQ(FindOption({"tool", "a.json", "--job"}, "--job"), "");
    EXPECT_EQ(FindOption({"tool", "--JOB", "a.json"}, "--job"), "");
    EXPECT_EQ(FindOption({"tool", "--job=a.json"}, "--job"), "");
    EXPECT_EQ(FindOption({"tool", " --job", "a.json"}, "--job"), "");
    EXPECT_EQ(FindOption({"--job", "a.json"}, "--job"), "");  // entry 0 is the program
    EXPECT_EQ(FindOption(Args{}, "--job"), "");
    // The value is whatever follows, even another option's name.
    EXPECT_EQ(FindOption({"tool", "--job", "--export-plt", "x"}, "--job"), "--export-plt");
}

// Only the tool's own value-taking options are split, and each at its first "=", so
// "--job=a=b.json" keeps "a=b.json" whole. An empty attached value becomes an empty entry of its
// own. Unknown or differently cased options and bare words pass unchanged.
TEST(SplitAttachedValues, OnlyTheToolsValueOptionsAreSplit) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(cut_app::SplitAttachedValues({"tool", "--job=a=b.json", "--ui-dpi=144", "--send=tcp:h:1"}),
              (Args{"tool", "--job", "a=b.json", "--ui-dpi", "144", "--send", "tcp:h:1"}));
    EXPECT_EQ(cut_app::SplitAttachedValues({"tool", "--JOB=a", "--other=x", "--export-plt=", "plain=x"}),
              (Args{"tool", "--JOB=a", "--other=x", "--export-plt", "", "plain=x"}));
    EXPECT_EQ(cut_app::SplitAttachedValues({"--job=a"}), (Args{"--job=a"}));  // entry 0 is the program
    // UnknownOptions reports what starts with "-" but is not a known option. It skips option
    // values such as the "--x" after "--job", and the lone "-".
    EXPECT_EQ(cut_app::UnknownOptions({"tool", "--job", "--x", "-v", "--help", "--version", "-", "file", "--y=1"}),
              (Args{"-v", "--y=1"}));
}

TEST(OptionValue, TheLaterOptionsWantTheirValue) {
    using Args = std::vector<std::string>;
    using cut_app::OptionValue;
    // An empty optional means the option is absent; an empty string means it was given without a
    // value.
    struct Case {
        Args args;
        std::optional<std::string> value;
    };
    // A known option of the tool never becomes "--profile"'s value, but an unknown
    // "--their-option" does. A "--profile" right after "--job" is --job's value, so it counts as
    // absent.
    const Case cases[] = {
        {{"tool", "--profile", "toleno"}, "toleno"},
        {{"tool", "--job", "j", "--profile", "-"}, "-"},
        {{"tool", "--profile"}, ""},                          // given last: no value, but given
        {{"tool", "--profile", "--job", "j"}, ""},            // followed by an option of the tool
        {{"tool", "--profile", "--their-option"}, "--their-option"},
        {{"tool", "--job", "--profile", "x"}, std::nullopt},  // --job's value
        {{"tool", "x", "y"}, std::nullopt},
        {{"--profile", "x"}, std::nullopt},                   // entry 0 is the program
    };
    // The argument count tells which case failed.
    for (const Case& c : cases) EXPECT_EQ(OptionValue(c.args, "--profile"), c.value) << c.args.size();
    EXPECT_EQ(cut_app::SplitAttachedValues({"tool", "--export-device=-", "--send-file=a.plt", "--profile=p"}),
              (Args{"tool", "--export-device", "-", "--send-file", "a.plt", "--profile", "p"}));
    // "--profile-x" is unknown because options match by whole name, not by prefix.
    EXPECT_EQ(cut_app::UnknownOptions({"tool", "--list-profiles", "--profile", "--x", "--export-device", "-v",
                                       "--send-file", "-", "--profile-x"}),
              (Args{"--profile-x"}));
}

// The window stays unless a headless mode is asked for: an export, a send, help, version or the
// profile list. --ui-dpi and --profile alone keep it.
TEST(WantsWindow, EveryHeadlessModeStaysOutOfTheWindow) {
    const struct {
        std::vector<std::string> args;
        bool window;
    } cases[] = {
        {{"t", "--job", "j.json"}, true},
        {{"t", "--job", "j.json", "--ui-dpi", "120", "--profile", "toleno"}, true},
        {{"t"}, true},
        {{"t", "--job", "j.json", "--export-plt", "o.plt"}, false},
        {{"t", "--job", "j.json", "--export-device", "-"}, false},
        {{"t", "--job", "j.json", "--export-device"}, false},
        {{"t", "--send-file", "f.plt", "--send", "tcp:127.0.0.1:9"}, false},
        {{"t", "--help"}, false},
        {{"t", "-h"}, false},
        {{"t", "--version"}, false},
        {{"t", "--list-profiles"}, false},
        // A value that looks like a flag is a value.
        {{"t", "--job", "--help"}, true},
    };
    for (const auto& c : cases) {
        std::string line;
        // The joined arguments label a failing case.
        for (const auto& a : c.args) line += a + " ";
        EXPECT_EQ(cut_app::WantsWindow(c.args), c.window) << line;
    }
}

// Leading spaces are skipped and one sign is taken. Digits are read up to the first non-digit, no
// digit gives 0, and the result clamps to the int32 range.
TEST(ParseDecimalInt, StopsAtTheFirstNonDigit) {
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"144", 144}, {"  96", 96}, {"+120", 120}, {"-72", -72}, {"150dpi", 150}, {"1.5", 1},
        {"abc", 0}, {"", 0}, {"-", 0}, {" +x", 0}, {"99999999999999", INT32_MAX}, {"-99999999999999", INT32_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(cut_app::ParseDecimalInt(text), value) << text;
}

// The first argument counts only within 72..480 inclusive. Otherwise the second is used, then the
// third; a zero passes to the next, and 96 is the last resort.
TEST(ChooseUiDpi, HonoursOnly72To480) {
    EXPECT_EQ(cut_app::ChooseUiDpi(72, 120, 0), 72);
    EXPECT_EQ(cut_app::ChooseUiDpi(480, 120, 0), 480);
    EXPECT_EQ(cut_app::ChooseUiDpi(500, 120, 0), 120);
    EXPECT_EQ(cut_app::ChooseUiDpi(71, 120, 0), 120);
    EXPECT_EQ(cut_app::ChooseUiDpi(cut_app::ParseDecimalInt("dpi"), 120, 0), 120);
    EXPECT_EQ(cut_app::ChooseUiDpi(0, 0, 110), 110);
    EXPECT_EQ(cut_app::ChooseUiDpi(0, 0, 0), 96);
}

}  // namespace
