// SPDX-License-Identifier: MIT
// The record that parameterises one conversion, and its JSON reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/model/error.h"

namespace vexplot {

enum class StartPositionPreference : std::uint8_t { Flat = 0, Sharp = 1 };
enum class StartDirectionPreference : std::uint8_t {
    Top = 0, Bottom = 1, Left = 2, Right = 3, TopLeft = 4, TopRight = 5, BottomLeft = 6, BottomRight = 7
};
enum class ForceWinding : std::uint8_t { Preserve = 0, Cw = 1, Ccw = 2 };
enum class LeadType : std::uint8_t { Line = 0, Arc = 1 };
enum class BladeCornerAction : std::uint8_t { Swivel = 0, Lift = 1 };

// Field order is the declaration order of the JSON array form, which holds
// the first 69 fields; the fields after them are read from the object form
// only, so an array of 70 values stays an error.
struct CutConfig {
    double svg_dpi = 96.0;                                                           // 1
    double flatness_tolerance = 0.05;                                                // 2
    double svg_pre_scale = 1.0;                                                      // 3
    double svg_pre_rotate = 0.0;                                                     // 4
    bool svg_pre_mirror_x = false;                                                   // 5
    bool svg_pre_mirror_y = false;                                                   // 6
    double svg_pre_offset_x = 0.0;                                                   // 7
    double svg_pre_offset_y = 0.0;                                                   // 8
    bool optimize_path_order = true;                                                 // 9
    StartPositionPreference start_position_preference = StartPositionPreference::Flat;     // 10
    StartDirectionPreference start_direction_preference = StartDirectionPreference::Bottom; // 11
    ForceWinding force_winding = ForceWinding::Preserve;                             // 12
    bool use_lead_in_out = false;                                                    // 13
    double lead_in_length = 4.0;                                                     // 14
    double lead_out_length = 4.0;                                                    // 15
    LeadType lead_in_type = LeadType::Arc;                                           // 16
    LeadType lead_out_type = LeadType::Arc;                                          // 17
    std::optional<double> lead_in_radius = 8.0;                                      // 18
    std::optional<double> lead_out_radius = 8.0;                                     // 19
    double lead_seam_length = 6.0;                                                   // 20
    double lead_seam_length_ratio = 0.1;                                             // 21
    std::uint64_t lead_position_candidates = 8;                                      // 22
    double lead_fallback_min_length = 0.3;                                           // 23
    double lead_fallback_min_radius = 0.5;                                           // 24
    double lead_radius_shape_ratio = 0.4;                                            // 25
    double lead_length_shape_ratio = 0.8;                                            // 26
    double lead_edge_midpoint_curvature = 0.3;                                       // 27
    double lead_flat_edge_min_length = 20.0;                                         // 28
    double lead_inward_validate_tolerance = 0.15;                                    // 29
    double lead_clearance = 1.0;                                                     // 30
    double blade_offset = 0.4;                                                       // 31
    double blade_holder_slack = 0.05;                                                // 32
    std::optional<double> pre_align_length;                                          // 33
    double blade_angle_threshold = 0.2618;                                           // 34
    bool continuous_blade_compensation = true;                                       // 35
    double blade_curve_radius_threshold = 2.0;                                       // 36
    double blade_micro_segment_length = 0.75;                                        // 37
    bool adaptive_speed = false;                                                     // 38
    std::int32_t min_speed = 4;                                                      // 39
    double corner_slowdown_angle = 1.0471975511965979;                               // 40
    double curve_slowdown_radius = 3.0;                                              // 41
    double micro_segment_length = 0.5;                                               // 42
    double hpgl_units_per_mm = 40.0;                                                 // 43
    std::uint32_t coord_decimals = 0;                                                // 44
    std::int32_t pen_number = 1;                                                     // 45
    std::int32_t speed = 500;                                                        // 46
    std::int32_t force = 25;                                                         // 47
    bool brevan_zc1 = false;                                                         // 48
    BladeCornerAction blade_corner_action = BladeCornerAction::Swivel;               // 49
    std::optional<std::int32_t> swivel_force;                                        // 50
    std::optional<std::int32_t> swivel_speed;                                        // 51
    double backlash_x = 0.04;                                                        // 52
    double backlash_y = 0.03;                                                        // 53
    std::optional<double> backlash_x_pos;                                            // 54
    std::optional<double> backlash_x_neg;                                            // 55
    std::optional<double> backlash_y_pos;                                            // 56
    std::optional<double> backlash_y_neg;                                            // 57
    double backlash_deadband = 0.0;                                                  // 58
    double overcut = 0.05;                                                           // 59
    bool overcut_closed_only = true;                                                 // 60
    double orientation_rotate = 0.0;                                                 // 61
    bool orientation_mirror_x = false;                                               // 62
    bool orientation_mirror_y = false;                                               // 63
    bool orientation_swap_xy = true;                                                 // 64
    bool mirror_x = false;                                                           // 65
    bool mirror_y = false;                                                           // 66
    double scale = 1.0;                                                              // 67
    double rotate = 0.0;                                                             // 68
    bool preserve_origin = true;                                                     // 69
    // Object form only. Cut geometry is clipped to the clip-path of its
    // element and of the element's ancestors (shapes and paths in either
    // clipPathUnits, their transforms, clip paths of clip paths), as it is
    // drawn; off, clip paths are ignored.
    bool honour_clip_paths = false;
    // Object form only. Cut geometry is clipped to the root viewport (the
    // page as drawn); off, geometry outside the page is cut as well.
    bool clip_to_page = false;

    friend bool operator==(const CutConfig&, const CutConfig&) = default;
};

// Reads the configuration text; an empty or all-white-space text gives the
// defaults. Errors are JsonParse with the reader's message (line and column).
Result<CutConfig> read_cut_config(std::string_view text);

// The JSON keys of the array form in its order: the first 69 fields of
// CutConfig (not the object-only keys after them).
std::span<const std::string_view> cut_config_field_names();

// Trims Unicode white space at both ends of a UTF-8 text.
std::string_view trim_unicode_white(std::string_view text);

}  // namespace vexplot
