// SPDX-License-Identifier: MIT
// The SVG reader and every engine stage behind it, through vexplot_convert.
// Input: one byte picks the output format (and, above 5, the clipping
// switches), one byte switches stages on or off, the rest is the SVG text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine_call.h"

namespace {

// Each bit of the switch byte adds one setting, so the fuzzer reaches leads,
// speed planning, backlash, winding and the transforms, not only the defaults.
std::string ConfigFor(std::uint8_t bits, std::uint8_t format_byte) {
    std::string c = "{";
    auto add = [&](const char* kv) {
        if (c.size() > 1) c += ',';
        c += kv;
    };
    if (bits & 0x01) add("\"use_lead_in_out\":true");
    if (bits & 0x02) add("\"adaptive_speed\":true");
    if (bits & 0x04) add("\"blade_offset\":0");
    if (bits & 0x08) add("\"optimize_path_order\":false");
    if (bits & 0x10) add("\"force_winding\":\"ccw\",\"start_position_preference\":\"sharp\"");
    if (bits & 0x20) add("\"preserve_origin\":false,\"backlash_x_neg\":0.2,\"coord_decimals\":3");
    if (bits & 0x40) add("\"svg_pre_rotate\":30,\"svg_pre_mirror_y\":true,\"rotate\":90,\"scale\":2.5");
    if (bits & 0x80) add("\"svg_dpi\":72,\"lead_in_type\":\"line\",\"lead_out_radius\":null,\"overcut\":0");
    if ((format_byte / 6) & 1) add("\"honour_clip_paths\":true");
    if ((format_byte / 12) & 1) add("\"clip_to_page\":true");
    c += "}";
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t format = data[0] % 6;
    const std::string config = ConfigFor(data[1], data[0]);
    const std::string svg(reinterpret_cast<const char*>(data + 2), size - 2);
    ormel_fuzz::ConvertChecked(svg.c_str(), config.c_str(), format);
    return 0;
}
