// SPDX-License-Identifier: MIT
// Runs the conversion stages in their fixed order; the first failing step ends the call.
#include "core/pipeline.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "core/geometry/path_flattener.h"
#include "core/geometry/transform.h"
#include "core/holder_stage.h"
#include "core/knife/speed_planner.h"
#include "core/leads/lead_inout.h"
#include "core/order/path_optimizer.h"
#include "core/svg/svg_intake.h"
#include "core/writer/mod.h"

namespace vexplot {
namespace {

// Every stage before the writer: the ordered job, with its leads. None of
// them looks at the output format.
Result<PathList> prepare_paths(std::string_view svg, const CutConfig& cfg, const Threading& threading) {
    // The input is trimmed of Unicode whitespace first, so input made only of blanks fails as
    // empty before any parsing.
    const std::string_view trimmed = trim_unicode_white(svg);
    if (trimmed.empty()) return Result<PathList>::failure(ErrorKind::SvgParse, "输入 SVG 为空");

    auto intake = read_svg(trimmed, cfg);
    // A parse failure passes its error through unchanged.
    if (!intake.ok()) return Result<PathList>{std::nullopt, intake.error};

    // Later stages need flattened polylines. Ordering runs after the transforms and forced
    // winding, so the variants and travel it weighs use the final geometry. Leads are placed only
    // once order and orientation are fixed.
    PathList paths = flatten_paths(*intake.value, cfg, threading);
    intake.value.reset();  // the curves are no longer needed; large jobs free them early
    paths = apply_pre_transform(std::move(paths), cfg);
    paths = apply_force_winding(std::move(paths), cfg);
    paths = order_paths(std::move(paths), std::nullopt, cfg, threading);
    if (cfg.use_lead_in_out) paths = place_leads(std::move(paths), cfg, threading);
    return Result<PathList>::success(std::move(paths));
}

// Every stage up to the writer, which prints into `out`.
Result<TextBuffer> convert_into(std::string_view svg, std::string_view config_text, OutputFormat format,
                                TextBuffer out, const RunOptions& options) {
    // The config is read first, so a bad config fails before the SVG is touched.
    auto config = read_cut_config(config_text);
    if (!config.ok()) return Result<TextBuffer>{std::nullopt, config.error};
    auto paths = prepare_paths(svg, *config.value, options.threading);
    if (!paths.ok()) return Result<TextBuffer>{std::nullopt, std::move(paths.error)};
    return Result<TextBuffer>::success(
        write_job(std::move(*paths.value), *config.value, format, std::move(out), options));
}

}  // namespace

// Output collects in a fresh buffer, returned on success.
Result<TextBuffer> run_pipeline_text(std::string_view svg, std::string_view config_text, OutputFormat format,
                                     const RunOptions& options) {
    return convert_into(svg, config_text, format, TextBuffer(), options);
}

// Config and path preparation run once and are shared by every format. An empty format list still
// prepares the paths and returns an empty vector.
Result<std::vector<TextBuffer>> run_pipeline_texts(std::string_view svg, std::string_view config_text,
                                                   const std::vector<OutputFormat>& formats,
                                                   const RunOptions& options) {
    using Texts = Result<std::vector<TextBuffer>>;
    auto config = read_cut_config(config_text);
    if (!config.ok()) return Texts{std::nullopt, config.error};
    auto paths = prepare_paths(svg, *config.value, options.threading);
    if (!paths.ok()) return Texts{std::nullopt, std::move(paths.error)};
    std::vector<TextBuffer> texts;
    texts.reserve(formats.size());
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // The writer consumes the job: every format but the last prints a copy.
        PathList job = i + 1 < formats.size() ? *paths.value : std::move(*paths.value);
        texts.push_back(write_job(std::move(job), *config.value, formats[i], TextBuffer(), options));
    }
    return Texts::success(std::move(texts));
}

// The buffer is built over sink, so output goes there, and only an error comes back.
std::optional<ConvertError> run_pipeline_to(std::string_view svg, std::string_view config_text, OutputFormat format,
                                            TextSink sink, const RunOptions& options) {
    auto done = convert_into(svg, config_text, format, TextBuffer(sink), options);
    if (!done.ok()) return std::move(done.error);
    return std::nullopt;
}

// Brevan, Toleno and HPGL output gets planned speeds. Without a blade offset the planning runs
// here; with one, plans_speed goes to HolderStage instead.
TextBuffer write_job(PathList paths, const CutConfig& cfg, OutputFormat format, TextBuffer out,
                     const RunOptions& options) {
    const bool plans_speed = format == OutputFormat::Brevan || format == OutputFormat::Toleno ||
                             format == OutputFormat::Hpgl;
    const bool blade = cfg.blade_offset > 0;
    if (!blade && plans_speed) paths = plan_speeds(std::move(paths), cfg);

    // Only Brevan output uses a copy of the config with brevan_zc1 cleared; the other formats see
    // cfg unchanged.
    CutConfig brevan_cfg;
    if (format == OutputFormat::Brevan) {
        brevan_cfg = cfg;
        brevan_cfg.brevan_zc1 = false;
    }
    const CutConfig& writer_cfg = format == OutputFormat::Brevan ? brevan_cfg : cfg;
    // Without a blade offset the paths move into the writer. With one, the writer gets both the
    // paths and the HolderStage built over them.
    if (!blade) return write_output_text(std::move(paths), writer_cfg, format, std::move(out), options.piece_points);
    HolderStage stage(cfg, plans_speed, paths, options.threading, options.piece_points);
    return write_output_text(paths, writer_cfg, format, stage, std::move(out), options.piece_points);
}

Result<std::string> run_pipeline(std::string_view svg, std::string_view config_text, OutputFormat format,
                                 const RunOptions& options) {
    auto text = run_pipeline_text(svg, config_text, format, options);
    if (!text.ok()) return Result<std::string>{std::nullopt, std::move(text.error)};
    // A convenience over run_pipeline_text that returns the buffer's text as a string.
    return Result<std::string>::success(text.value->str());
}

}  // namespace vexplot
