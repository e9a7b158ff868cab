// SPDX-License-Identifier: MIT
// bench_order_check: converts SVG workloads twice, once with the grid-indexed
// ordering and once with the plain all-pairs ordering, and compares the
// device texts byte for byte. Also reports how long each ordering took.
//
//   bench_order_check [--config FILE.json]... FILE.svg...
//
// Every file is checked with the default configuration, with use_lead_in_out
// switched on, and with each --config given; formats 2 (HPGL) and 3 (path
// text). Exit status 0 when every pair is identical, 1 otherwise, 2 on a
// usage or read error.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/knife/blade_offset.h"
#include "core/model/config.h"
#include "core/leads/lead_inout.h"
#include "core/geometry/path_flattener.h"
#include "core/order/path_optimizer.h"
#include "reference/blade_offset_whole.h"
#include "reference/order_plain.h"
#include "core/knife/speed_planner.h"
#include "core/svg/svg_intake.h"
#include "core/geometry/transform.h"
#include "core/writer/mod.h"

namespace {

using namespace vexplot;
using Clock = std::chrono::steady_clock;

// Returns false when the file cannot be opened or a read fails; an empty file gives true with
// empty text.
bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The engine's stage list with the ordering stage chosen by the caller.
std::string convert(const PathList& flat, const CutConfig& cfg, OutputFormat format, bool plain, double& order_ms) {
    // Pre-transform and winding run before the timer starts, so order_ms covers the ordering
    // alone; each call starts again from the same flattened list.
    PathList paths = apply_force_winding(apply_pre_transform(flat, cfg), cfg);
    const auto t0 = Clock::now();
    // Only this choice differs between the two runs, so any byte difference in the output comes
    // from the ordering.
    paths = plain ? order_paths_plain(std::move(paths), std::nullopt, cfg)
                  : order_paths(std::move(paths), std::nullopt, cfg);
    order_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // The later stages follow the configuration: leads only when enabled, blade offset only when
    // positive, speed planning only for HPGL.
    if (cfg.use_lead_in_out) paths = place_leads(std::move(paths), cfg);
    if (cfg.blade_offset > 0) paths = compensate_blade_offset(std::move(paths), cfg);
    if (format == OutputFormat::Hpgl) paths = plan_speeds(std::move(paths), cfg);
    return write_output(paths, cfg, format);
}

}  // namespace

int main(int argc, char** argv) {
    // Both built-in entries run before any --config file. The "default" entry hands
    // read_cut_config empty text.
    std::vector<std::pair<std::string, std::string>> configs = {{"default", ""},
                                                                 {"leads", "{\"use_lead_in_out\": true}"}};
    std::vector<std::string> files;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        // A trailing --config with no file after it falls through to the next branch and ends as a
        // usage error.
        if (arg == "--config" && k + 1 < argc) {
            std::string text;
            if (!read_file(argv[++k], text)) {
                std::fprintf(stderr, "bench_order_check: cannot read %s\n", argv[k]);
                return 2;
            }
            // The file name labels this configuration in the table.
            configs.emplace_back(argv[k], text);
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "usage: bench_order_check [--config FILE.json]... FILE.svg...\n");
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: bench_order_check [--config FILE.json]... FILE.svg...\n");
        return 2;
    }

    // A difference or an unreadable SVG sets 1 but checking goes on; read and configuration errors
    // return 2 at once.
    int status = 0;
    std::printf("%-28s %-10s %-6s %12s %12s %12s  %s\n", "workload", "config", "format", "bytes", "grid ms",
                "plain ms", "result");
    for (const std::string& file : files) {
        std::string svg;
        if (!read_file(file, svg)) {
            std::fprintf(stderr, "bench_order_check: cannot read %s\n", file.c_str());
            return 2;
        }
        for (const auto& [name, text] : configs) {
            const auto cfg = read_cut_config(text);
            if (!cfg.ok()) {
                std::fprintf(stderr, "bench_order_check: bad configuration %s\n", name.c_str());
                return 2;
            }
            // The SVG is read again for each configuration because reading takes the
            // configuration.
            auto intake = read_svg(trim_unicode_white(svg), *cfg.value);
            if (!intake.ok()) {
                std::fprintf(stderr, "bench_order_check: %s does not read as SVG\n", file.c_str());
                status = 1;
                continue;
            }
            const PathList flat = flatten_paths(*intake.value, *cfg.value);
            for (const OutputFormat format : {OutputFormat::Hpgl, OutputFormat::Path}) {
                double grid_ms = 0, plain_ms = 0;
                const std::string fast = convert(flat, *cfg.value, format, false, grid_ms);
                const std::string plain = convert(flat, *cfg.value, format, true, plain_ms);
                const bool same = fast == plain;
                if (!same) status = 1;
                // With no '/', npos + 1 wraps to 0, so the whole name is kept.
                const std::string base = file.substr(file.find_last_of('/') + 1);
                std::printf("%-28s %-10s %-6u %12zu %12.1f %12.1f  %s\n", base.c_str(), name.c_str(),
                            static_cast<unsigned>(format), fast.size(), grid_ms, plain_ms,
                            same ? "identical" : "DIFFERENT");
                // Flushing after each row shows results while the slow plain runs go on.
                std::fflush(stdout);
            }
        }
    }
    return status;
}
