// SPDX-License-Identifier: MIT
// Runs the conversion stages one by one on an SVG file and prints, per stage,
// the CPU time it took, the page faults it caused and the resident memory
// after it, so a slow or memory-hungry stage shows up without a profiler.
// Like vexplot-convert, it sets the allocator up the same way and hands the text
// on in pieces as it is printed (here to nowhere); --hold keeps it whole in
// memory instead, as the engine's other callers do.
//
//   bench_stage_profile IN.svg [--config FILE.json] [--format N] [--hold]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>

#include "core/model/config.h"
#include "core/leads/lead_inout.h"
#include "core/geometry/path_flattener.h"
#include "core/order/path_optimizer.h"
#include "core/pipeline.h"
#include "platform/memory.h"
#include "core/svg/svg_intake.h"
#include "core/geometry/transform.h"

namespace {

struct Usage {
    double cpu = 0.0;  // user + system seconds, all threads
    double wall = 0.0;
    long faults = 0;   // minor page faults: memory touched for the first time
};

Usage usage() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto wall = std::chrono::steady_clock::now().time_since_epoch();
    return {static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
            std::chrono::duration<double>(wall).count(), u.ru_minflt};
}

// Current and peak resident set in MB, from /proc.
std::pair<double, double> resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    double now = 0.0, peak = 0.0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) now = std::stod(line.substr(6)) / 1024.0;
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) / 1024.0;
    }
    return {now, peak};
}

std::string slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        std::exit(2);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Clock {
    Usage last = usage();
    void stage(const char* name) {
        const Usage now = usage();
        const auto [rss, peak] = resident_mb();
        std::printf("%-22s %8.1f ms cpu %8.1f ms wall %7ld faults  rss %7.1f MB  peak %7.1f MB\n", name,
                    (now.cpu - last.cpu) * 1000.0, (now.wall - last.wall) * 1000.0, now.faults - last.faults, rss,
                    peak);
        last = usage();
    }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace vexplot;
    if (argc < 2) {
        std::cerr << "usage: bench_stage_profile IN.svg [--config FILE.json] [--format N] [--hold]\n";
        return 2;
    }
    platform::KeepFreedMemoryForTheRun(platform::InputFileBytes(argv[1]));
    std::string config_text;
    auto format = OutputFormat::Hpgl;
    bool hold = false;
    for (int k = 2; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--hold") hold = true;
        if (k + 1 >= argc) continue;
        if (arg == "--config") config_text = slurp(argv[++k]);
        else if (arg == "--format") format = static_cast<OutputFormat>(std::stoi(argv[++k]));
    }
    Clock clock;
    const std::string svg = slurp(argv[1]);
    clock.stage("read file");
    auto config = read_cut_config(config_text);
    if (!config.ok()) {
        std::cerr << "bad configuration\n";
        return 2;
    }
    const CutConfig& cfg = *config.value;
    auto intake = read_svg(svg, cfg);
    if (!intake.ok()) {
        std::cerr << "SVG rejected\n";
        return 1;
    }
    clock.stage("read_svg");
    PathList paths = flatten_paths(*intake.value, cfg);
    intake.value.reset();
    clock.stage("flatten");
    paths = apply_pre_transform(std::move(paths), cfg);
    paths = apply_force_winding(std::move(paths), cfg);
    clock.stage("pre-transform/winding");
    paths = order_paths(std::move(paths), std::nullopt, cfg);
    clock.stage("order");
    if (cfg.use_lead_in_out) {
        paths = place_leads(std::move(paths), cfg);
        clock.stage("leads");
    }
    std::size_t points = 0;
    for (const CutPath& p : paths) points += p.points.size();
    const std::size_t count = paths.size();
    // Blade offset and speed planning run path by path inside the writer.
    std::size_t bytes = 0;
    const TextSink count_only{[](void* user, const char*, std::size_t size) {
                                  *static_cast<std::size_t*>(user) += size;
                                  return true;
                              },
                              &bytes};
    const TextBuffer text = write_job(std::move(paths), cfg, format, hold ? TextBuffer() : TextBuffer(count_only));
    clock.stage("offset/speeds/write");
    if (hold) bytes = text.size();
    std::printf("%zu paths, %zu points before blade offset, %zu bytes of text\n", count, points, bytes);
    return 0;
}
