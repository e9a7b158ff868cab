// Error vocabulary shared by the engine stages and the C interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vexplot {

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

enum class OutputFormat : std::uint32_t {
    Brevan = 0,
    Toleno = 1,
    Hpgl = 2,
    Path = 3,
    BrevanPlain = 4,
    TolenoPlain = 5,
};

}  // namespace vexplot
