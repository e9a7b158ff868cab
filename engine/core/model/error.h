// SPDX-License-Identifier: MIT
// Error vocabulary shared by the engine stages and the C interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ffi/vexplot.h"

namespace vexplot {

// Internal stays last: the status test walks every kind up to it.
enum class ErrorKind : std::int8_t { SvgParse, InvalidConfig, JsonParse, OutOfRange, Layout, Internal };

struct ConvertError {
    ErrorKind kind = ErrorKind::Internal;
    std::string detail;

    // Status code returned through the C interface.
    std::int32_t status() const;
    // Prefixed error text handed back to the caller.
    std::string text() const;
};

// A value or an error; the engine does not throw across stage boundaries.
template <class T>
struct Result {
    std::optional<T> value;
    ConvertError error;

    static Result success(T v) { return Result{std::move(v), {}}; }
    static Result failure(ErrorKind kind, std::string detail) {
        return Result{std::nullopt, ConvertError{kind, std::move(detail)}};
    }
    bool ok() const { return value.has_value(); }
};

// The format codes of the C interface.
enum class OutputFormat : std::uint32_t {
    Brevan = VEXPLOT_FORMAT_BREVAN,
    Toleno = VEXPLOT_FORMAT_TOLENO,
    Hpgl = VEXPLOT_FORMAT_HPGL,
    Path = VEXPLOT_FORMAT_PATH,
    BrevanPlain = VEXPLOT_FORMAT_BREVAN_PLAIN,
    TolenoPlain = VEXPLOT_FORMAT_TOLENO_PLAIN,
};

}  // namespace vexplot
