// SPDX-License-Identifier: MIT
// Locale-independent number texts for everything the host writes into
// device and engine texts (the window's locale must never leak into them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cut_core {

// printf("%.*f") in the C locale.
std::string FormatFixed(double value, int decimals);
// printf("%.6g") in the C locale.
std::string FormatGeneral6(double value);
std::string FormatInteger(std::int64_t value);

// Truncates toward zero; NaN gives 0 and values beyond the range saturate.
std::int64_t TruncToInt64(double value);
// Truncates toward zero to a 32-bit integer, saturating.
std::int32_t TruncToInt32(double value);

// Reads the longest leading decimal number of `text` (an optional sign, digits,
// fraction, exponent) and reports how many characters it used.
std::optional<double> ReadLeadingNumber(std::string_view text, std::size_t* used = nullptr);

// The decimal number at the start of `text` (leading blanks skipped, trailing
// text such as a unit ignored); no number, or one that is not finite, gives 0.
double DecimalOrZero(std::string_view text);

}  // namespace cut_core
