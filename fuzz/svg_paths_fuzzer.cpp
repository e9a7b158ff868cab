// SPDX-License-Identifier: MIT
// vexplot_svg_paths: the SVG reader's path list for hosts. Whatever the
// input, the outcome is one the interface documents, and a list handed out is
// JSON whose path data holds only M, L, C, Z and numbers (what the host
// writes into its own engine document).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "vexplot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the resolution, so units and px are read at several.
    const char* configs[] = {"", "{\"svg_dpi\":72}", "{\"svg_dpi\":25.4}", "{\"svg_dpi\":0.001}"};
    const std::string svg(reinterpret_cast<const char*>(data + 1), size - 1);
    char* json = nullptr;
    char* error = nullptr;
    const std::int32_t status = vexplot_svg_paths(svg.c_str(), configs[data[0] % 4], &json, &error);
    bool bad = status == 0 ? json == nullptr || error != nullptr
                           : (status != -1 && status != -2) || json != nullptr || error == nullptr;
    if (!bad && json) {
        const nlohmann::json list = nlohmann::json::parse(json, nullptr, false);
        bad = list.is_discarded() || !list.contains("paths") || !list.contains("skipped");
        if (!bad) {
            for (const auto& p : list["paths"]) {
                const std::string d = p.at("d");
                bad = bad || d.empty() || d.find_first_not_of("MLCZ 0123456789.-+e") != std::string::npos;
            }
        }
    }
    if (bad) {
        std::fprintf(stderr, "vexplot_svg_paths: unexpected outcome status=%d json=%s error=%s\n", status,
                     json ? json : "null", error ? error : "null");
        std::abort();
    }
    vexplot_free_string(json);
    vexplot_free_string(error);
    return 0;
}
