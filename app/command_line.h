// SPDX-License-Identifier: MIT
// The command line of ormelcut-tool: exact, whole-argument option lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cut_app {

// Value of `name`: entries 1 .. size-2 are compared exactly with it and the
// first match yields the next entry; an option given last has no value and
// counts as absent. Absent gives the empty text.
std::string FindOption(const std::vector<std::string>& args, std::string_view name);

// "--name=value" of an option that takes a value, split into "--name",
// "value" as if given apart; everything else stays as it is.
std::vector<std::string> SplitAttachedValues(const std::vector<std::string>& args);

// Arguments that look like options ("-x", "--x") but are none of the tool's
// and are not the value of one of its options; the host application may pass
// options of its own, so they are reported, not refused.
std::vector<std::string> UnknownOptions(const std::vector<std::string>& args);

// The value of a value option given as an option (not as another's value);
// empty when it is the last argument or followed by one of the tool's
// options, nothing when it is not given. For the options that came later
// than FindOption's rule: a name without its value is an error there, not
// an absent option.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::string_view name);

// Whether `name` (exact, whole argument) is given anywhere after entry 0.
bool HasFlag(const std::vector<std::string>& args, std::string_view name);

// Whether `args` (after SplitAttachedValues) start the window: anything but
// --help, --version, --list-profiles, an export or a send does.
bool WantsWindow(const std::vector<std::string>& args);

// Base-10 integer that stops at the first non-digit; leading blanks and a
// sign are allowed, no digits gives 0, out-of-range values saturate.
std::int32_t ParseDecimalInt(std::string_view text);

// The interface DPI: the requested value when 72..480, else the system's,
// else the screen's, else 96 (values of 0 or less mean "not available").
int ChooseUiDpi(std::int32_t requested, int systemDpi, int screenDpi);

}  // namespace cut_app
