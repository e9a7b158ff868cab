/*
 * Maps each error kind to the negative status the C interface returns, and to the caller's text,
 * which is the detail after a prefix for the kind. Layout is the exception and returns the detail
 * alone. The trailing returns handle a value outside the enumerators.
 */
#include "error.h"

namespace vexplot {

std::int32_t ConvertError::status() const {
    switch (kind) {
        case ErrorKind::SvgParse: return -1;
        case ErrorKind::InvalidConfig: return -2;
        case ErrorKind::JsonParse: return -3;
        case ErrorKind::OutOfRange: return -4;
        case ErrorKind::Layout: return -10;
        case ErrorKind::Internal: return -99;
    }
    return -99;
}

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
