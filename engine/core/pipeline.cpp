// Runs the conversion stages in their fixed order; the first failing step ends the call.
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

Result<TextBuffer> run_pipeline_text(std::string_view svg, std::string_view config_text, OutputFormat format) {
    auto config = read_cut_config(config_text);
    if (!config.ok()) return Result<TextBuffer>{std::nullopt, config.error};
    const CutConfig& cfg = *config.value;

    const std::string_view trimmed = trim_unicode_white(svg);
    if (trimmed.empty()) return Result<TextBuffer>::failure(ErrorKind::SvgParse, "输入 SVG 为空");

    auto intake = read_svg(trimmed, cfg);
    if (!intake.ok()) return Result<TextBuffer>{std::nullopt, intake.error};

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
        return Result<TextBuffer>::success(write_output_text(std::move(paths), writer_cfg, format));
    }
    return Result<TextBuffer>::success(write_output_text(std::move(paths), cfg, format));
}

Result<std::string> run_pipeline(std::string_view svg, std::string_view config_text, OutputFormat format) {
    auto text = run_pipeline_text(svg, config_text, format);
    if (!text.ok()) return Result<std::string>{std::nullopt, std::move(text.error)};
    return Result<std::string>::success(text.value->str());
}

}  // namespace vexplot
