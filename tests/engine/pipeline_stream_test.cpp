// SPDX-License-Identifier: MIT
// Blade offset and speed planning run path by path inside the writer. The
// text must equal the stages run one after the other over the whole job,
// which is kept here as the reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "core/knife/blade_offset.h"
#include "core/leads/lead_inout.h"
#include "core/geometry/path_flattener.h"
#include "core/model/parallel.h"
#include "core/order/path_optimizer.h"
#include "core/pipeline.h"
#include "reference/blade_offset_whole.h"
#include "core/knife/speed_planner.h"
#include "core/svg/svg_intake.h"
#include "core/geometry/transform.h"
#include "core/writer/mod.h"
#include "thread_starters.h"

namespace vexplot {
namespace {

std::string reference_text(const std::string& svg, const std::string& config_text, OutputFormat format) {
    const auto config = read_cut_config(config_text);
    EXPECT_TRUE(config.ok());
    CutConfig cfg = *config.value;
    const auto intake = read_svg(svg, cfg);
    EXPECT_TRUE(intake.ok());
    PathList paths = flatten_paths(*intake.value, cfg);
    paths = apply_pre_transform(std::move(paths), cfg);
    paths = apply_force_winding(std::move(paths), cfg);
    paths = order_paths(std::move(paths), std::nullopt, cfg);
    if (cfg.use_lead_in_out) paths = place_leads(std::move(paths), cfg);
    if (cfg.blade_offset > 0) paths = compensate_blade_offset(std::move(paths), cfg);
    if (format == OutputFormat::Brevan || format == OutputFormat::Toleno || format == OutputFormat::Hpgl)
        paths = plan_speeds(std::move(paths), cfg);
    if (format == OutputFormat::Brevan) cfg.brevan_zc1 = false;
    return write_output(paths, cfg, format);
}

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// Polylines with corners of every sharpness, fine zig-zags that count as
// tight curves, upright rectangles (exact quarter turns), circles, open
// strokes, repeated points and a lone point.
std::string random_svg(std::mt19937& rng) {
    std::uniform_real_distribution<double> at(5.0, 195.0), step(-4.0, 4.0), fine(-0.3, 0.3), size(0.5, 6.0);
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="200mm" viewBox="0 0 200 200">)";
    for (int i = 0; i < 40; ++i) {
        double x = at(rng), y = at(rng);
        switch (rng() % 5) {
            case 0:
            case 1: {
                std::string d = "M" + num(x) + " " + num(y);
                const int n = 1 + static_cast<int>(rng() % 12);
                const bool tight = rng() % 3 == 0;
                for (int k = 0; k < n; ++k) {
                    if (rng() % 9 != 0) {  // now and then the same point again
                        x += tight ? fine(rng) : step(rng);
                        y += tight ? fine(rng) : step(rng);
                    }
                    d += "L" + num(x) + " " + num(y);
                }
                if (rng() % 2 == 0) d += "Z";
                svg += R"(<path fill="none" stroke="#000" d=")" + d + R"("/>)";
                break;
            }
            case 2:
                svg += R"(<rect fill="none" stroke="#000" x=")" + num(x) + R"(" y=")" + num(y) + R"(" width=")" +
                       num(size(rng)) + R"(" height=")" + num(size(rng)) + R"("/>)";
                break;
            case 3:
                svg += R"(<circle fill="none" stroke="#000" cx=")" + num(x) + R"(" cy=")" + num(y) + R"(" r=")" +
                       num(size(rng)) + R"("/>)";
                break;
            default:
                svg += R"(<path fill="none" stroke="#000" d="M)" + num(x) + " " + num(y) + R"("/>)";
                break;
        }
    }
    return svg + "</svg>";
}

TEST(PipelineStream, TextEqualsTheStagesRunOverTheWholeJob) {
    const char* configs[] = {
        "",
        R"({"use_lead_in_out": true})",
        // The origin moves: found over the holder paths before printing.
        R"({"preserve_origin": false, "orientation_rotate": 90, "backlash_x_pos": 0.1, "backlash_y_neg": 0.05,
            "overcut": 0.3, "blade_offset": 0.25})",
        R"({"preserve_origin": false, "mirror_x": true, "scale": 1.5, "rotate": 33, "overcut_closed_only": false})",
        R"({"adaptive_speed": true, "blade_corner_action": "lift", "swivel_force": 40, "swivel_speed": 5,
            "coord_decimals": 2})",
        R"({"adaptive_speed": true, "corner_slowdown_angle": 0.3, "blade_angle_threshold": 0.05,
            "continuous_blade_compensation": false, "pre_align_length": 0})",
        R"({"blade_offset": 0, "adaptive_speed": true})",
    };
    std::mt19937 rng(2024);
    for (int round = 0; round < 6; ++round) {
        const std::string svg = random_svg(rng);
        // Odd rounds take the large-job route: holder paths made a window
        // ahead of the writer on a second thread (and the other threaded
        // stages). Rounds 2 to 5 print every path of more than a few points
        // in pieces, as very long paths are, so that piece ends fall
        // everywhere: inside runs, right after swivel arcs, on the last point.
        const std::size_t pieces[] = {kPiecePoints, kPiecePoints, 3, 2, 1, 5};
        const RunOptions options{round % 2 == 1 ? kAlwaysThreaded : Threading{}, pieces[round]};
        for (const char* config : configs) {
            for (int f = 0; f <= 5; ++f) {
                const auto format = static_cast<OutputFormat>(f);
                const auto got = run_pipeline(svg, config, format, options);
                ASSERT_TRUE(got.ok()) << config;
                EXPECT_EQ(*got.value, reference_text(svg, config, format))
                    << "round " << round << ", format " << f << ", config " << config;
            }
        }
    }
}

using test::refuse_thread;
using test::start_counted;
using test::threads_asked;

// Every stage that takes a second thread starts it through the given
// starter; when none can be had, the calling thread does all the work and
// the text is the same.
TEST(PipelineStream, SecondThreadStartedOrRefusedGivesTheSameText) {
    const char* configs[] = {
        R"({"use_lead_in_out": true})",
        R"({"preserve_origin": false, "orientation_rotate": 90, "backlash_x_pos": 0.1, "overcut": 0.3})",
        R"({"adaptive_speed": true, "blade_corner_action": "lift", "swivel_speed": 5})",
    };
    std::mt19937 rng(77);
    const std::string svg = random_svg(rng);
    for (const ThreadStarter start : {start_counted, refuse_thread}) {
        const RunOptions options{Threading{1, 2, start}};
        for (const char* config : configs) {
            for (int f = 0; f <= 5; ++f) {
                const auto format = static_cast<OutputFormat>(f);
                threads_asked = 0;
                const auto got = run_pipeline(svg, config, format, options);
                ASSERT_TRUE(got.ok()) << config;
                EXPECT_EQ(*got.value, reference_text(svg, config, format)) << "format " << f << ", config " << config;
                // Flattening, ordering, leads and the holder windows each ask.
                EXPECT_GE(threads_asked.load(), 3) << "format " << f << ", config " << config;
            }
        }
    }
}

// The holder stage takes one worker thread for the whole job, however many
// windows it has (here one window per path): a thread per window cost more
// than it saved on a busy machine.
TEST(PipelineStream, HolderWindowsShareOneWorkerThread) {
    std::mt19937 rng(5);
    const std::string svg = random_svg(rng);
    const RunOptions options{Threading{1, 1, start_counted}};
    const auto threads_for = [&](const char* config) {
        threads_asked = 0;
        const auto got = run_pipeline(svg, config, OutputFormat::Hpgl, options);
        EXPECT_TRUE(got.ok()) << config;
        EXPECT_EQ(*got.value, reference_text(svg, config, OutputFormat::Hpgl)) << config;
        return threads_asked.load();
    };
    // Without blade offset there is no holder stage; the other stages ask the same.
    EXPECT_EQ(threads_for(R"({"blade_offset": 0.25})") - threads_for(R"({"blade_offset": 0})"), 1);
}

}  // namespace
}  // namespace vexplot
