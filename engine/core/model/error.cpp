// SPDX-License-Identifier: MIT
#include "core/model/error.h"

#include "ffi/vexplot.h"

namespace vexplot {

// Maps each ErrorKind to its C-interface status code; every enumerator returns inside the switch,
// so the final return is reached only for a value outside the enum, which is reported as internal.
std::int32_t ConvertError::status() const {
    switch (kind) {
        case ErrorKind::SvgParse: return VEXPLOT_SVG_PARSE;
        case ErrorKind::InvalidConfig: return VEXPLOT_INVALID_CONFIG;
        case ErrorKind::JsonParse: return VEXPLOT_JSON_PARSE;
        case ErrorKind::OutOfRange: return VEXPLOT_OUT_OF_RANGE;
        case ErrorKind::Layout: return VEXPLOT_LAYOUT;
        case ErrorKind::Internal: return VEXPLOT_INTERNAL;
    }
    return VEXPLOT_INTERNAL;
}

// Builds the caller's message by prefixing detail with a label chosen by kind; Layout errors
// return detail unchanged with no prefix.
std::string ConvertError::text() const {
    switch (kind) {
        case ErrorKind::SvgParse: return "SVG 解析失败: " + detail;
        case ErrorKind::InvalidConfig: return "配置无效: " + detail;
        case ErrorKind::JsonParse: return "JSON 解析失败: " + detail;
        case ErrorKind::OutOfRange: return "输入越界: " + detail;
        case ErrorKind::Internal: return "内部错误: " + detail;
        case ErrorKind::Layout: return detail;
    }
    return detail;
}

}  // namespace vexplot
