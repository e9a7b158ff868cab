#include "pipeline.h"

#include <utility>

#include "blade_offset.h"
#include "lead_inout.h"
#include "path_flattener.h"
#include "path_optimizer.h"
#include "speed_planner.h"
#include "svg_intake.h"
#include "transform.h"
#include "writer/mod.h"

namespace vexplot {
namespace {

bool is_white(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Length of the Unicode white-space character at text[i] (UTF-8), or 0.
std::size_t white_len(std::string_view t, std::size_t i) {
    const auto b = [&](std::size_t k) { return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0u; };
    if (is_white(b(0))) return 1;
    if (b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;                 // NEL, NBSP
    if (b(0) == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                   // ogham space
    if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;                                                                 // en quad..hair, LS, PS, NNBSP
    if (b(0) == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                   // medium math space
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                   // ideographic space
    return 0;
}

}  // namespace

// Trims Unicode white space at both ends of a UTF-8 text.
std::string_view trim_unicode_white(std::string_view t) {
    std::size_t start = 0;
    while (start < t.size()) {
        const std::size_t n = white_len(t, start);
        if (n == 0) break;
        start += n;
    }
    std::size_t end = t.size();
    while (end > start) {
        // Step back over one UTF-8 character and test it.
        std::size_t k = end - 1;
        while (k > start && (static_cast<unsigned char>(t[k]) & 0xC0) == 0x80) --k;
        const std::size_t n = white_len(t, k);
        if (n == 0 || k + n != end) break;
        end = k;
    }
    return t.substr(start, end - start);
}

Result<std::string> run_pipeline(std::string_view svg, std::string_view config_text, OutputFormat format) {
    auto config = read_cut_config(config_text);
    if (!config.ok()) return Result<std::string>{std::nullopt, config.error};
    const CutConfig& cfg = *config.value;

    const std::string_view trimmed = trim_unicode_white(svg);
    if (trimmed.empty()) return Result<std::string>::failure(ErrorKind::SvgParse, "输入 SVG 为空");

    auto intake = read_svg(trimmed, cfg);
    if (!intake.ok()) return Result<std::string>{std::nullopt, intake.error};

    PathList paths = flatten_paths(*intake.value, cfg);
    intake.value.reset();  // the curves are no longer needed; large jobs free them early
    paths = apply_pre_transform(std::move(paths), cfg);
    paths = apply_force_winding(std::move(paths), cfg);
    paths = order_paths(std::move(paths), std::nullopt, cfg);
    if (cfg.use_lead_in_out) paths = place_leads(std::move(paths), cfg);
    if (cfg.blade_offset > 0) paths = compensate_blade_offset(std::move(paths), cfg);
    const bool plans_speed = format == OutputFormat::Brevan || format == OutputFormat::Toleno ||
                             format == OutputFormat::Hpgl;
    if (plans_speed) paths = plan_speeds(std::move(paths), cfg);

    if (format == OutputFormat::Brevan) {
        CutConfig writer_cfg = cfg;
        writer_cfg.brevan_zc1 = false;
        return Result<std::string>::success(write_output(paths, writer_cfg, format));
    }
    return Result<std::string>::success(write_output(paths, cfg, format));
}

}  // namespace vexplot
