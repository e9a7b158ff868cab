// SPDX-License-Identifier: MIT
// Pure geometry of leads: ring notions, lead shapes, the shape clamp and the
// final assembly of a closed cut. Shared by seam selection and lead placement.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/geometry/geometry.h"  // ring_of
#include "core/model/config.h"
#include "core/model/geometry_types.h"

namespace vexplot {

// Sizes of one lead attempt; lengths in millimetres (arc length for arcs).
struct LeadParams {
    std::optional<double> in_radius;
    std::optional<double> out_radius;
    double in_length = 0.0;
    double out_length = 0.0;
    LeadType in_type = LeadType::Arc;
    LeadType out_type = LeadType::Arc;
};

// The configured set: lead_in_radius, lead_out_radius, lead_in_length, ...
LeadParams configured_lead_params(const CutConfig& config);

// Outcome of planning one closed path.
struct LeadPlan {
    CutPath path;  // rotated so that its ring starts at the seam vertex
    std::vector<Point> lead_in;
    std::vector<Point> lead_out;
};

struct RingWalk {
    std::vector<Point> polyline;  // starts with vertex 0
    Point end;
    Point direction{1.0, 0.0};
};

// True when the path has at least 2 points and its last point lies within
// 1e-12 (Euclidean) of its first.
bool repeats_first_point(const std::vector<Point>& points);
// Sum of all edge lengths, closing edge included.
double ring_perimeter(const std::vector<Point>& ring);
// How far the cut runs on past the seam.
double seam_overlap_length(const std::vector<Point>& ring, double seam_length, double seam_length_ratio);
// Walk from vertex 0 along the ring; never goes round more than once.
RingWalk walk_ring(const std::vector<Point>& ring, double length);
// Unit direction from vertex 0 to the first later vertex more than 1e-9 away,
// or (1, 0) when there is none.
Point ring_start_direction(const std::vector<Point>& ring);
// The first vertex and ring_start_direction of the ring of the path rotated
// to start at `vertex` (ring_of(rotate_to_vertex(path, vertex).points)),
// without making that ring.
std::pair<Point, Point> rotated_ring_start(const std::vector<Point>& points, std::size_t vertex);
// Half the smaller side of the ring's bounding box; infinite below 2 vertices.
double ring_half_min_side(const std::vector<Point>& ring);

// +1 or -1: leads of a filled path lie outside its ring, others inside.
int lead_side(const CutPath& path);

LeadParams clamp_to_shape(const LeadParams& params, const std::vector<Point>& ring, double radius_ratio,
                          double length_ratio);

std::vector<Point> lead_in_points(Point start, Point dir, double length, LeadType type,
                                  std::optional<double> radius, int side);
// lead_in_points(...).front() without the other points; none for an empty lead.
std::optional<Point> lead_in_first_point(Point start, Point dir, double length, LeadType type,
                                         std::optional<double> radius, int side);
std::vector<Point> lead_out_points(Point end, Point dir, double length, LeadType type,
                                   std::optional<double> radius, int side);
// lead_out_points(...).back() without the other points; none for an empty lead.
std::optional<Point> lead_out_last_point(Point end, Point dir, double length, LeadType type,
                                         std::optional<double> radius, int side);

CutPath assemble_leads(const LeadPlan& plan, double seam_length, double seam_length_ratio);

}  // namespace vexplot
