// SPDX-License-Identifier: MIT
// What the SVG reader hands the engine's intake: paths with their absolute
// transform, their commands and their fill, everything in single precision,
// and the clip regions they refer to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/svg/color.h"

namespace vexplot::svg {

enum class CommandKind : std::uint8_t { Move, Line, Quad, Cubic, Close };

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Vec2f&, const Vec2f&) = default;
};

// Points used per kind: Move/Line p[0] (end); Quad p[0] control, p[1] end;
// Cubic p[0], p[1] controls, p[2] end; Close none.
struct Command {
    CommandKind kind = CommandKind::Move;
    Vec2f p[3];
    const Vec2f& end() const { return kind == CommandKind::Cubic ? p[2] : kind == CommandKind::Quad ? p[1] : p[0]; }
};

// x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    friend bool operator==(const Affine&, const Affine&) = default;
};

enum class PaintKind : std::uint8_t { Color, Other };

struct Fill {
    PaintKind kind = PaintKind::Color;
    Rgba color;             // meaningful for Color; alpha already folded into opacity
    float opacity = 1.0f;   // fill-opacity times the colour's own alpha, 0..1
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };

// One shape of a clip path: its outline in root user space (through its
// transform), filled by its clip-rule.
struct ClipShape {
    Affine transform;
    std::vector<Command> commands;
    FillRule rule = FillRule::NonZero;
    std::int32_t clip = -1;  // the shape's own clip-path: it counts only inside that region
};

// A clip region: the union of its shapes, intersected with the region
// `within` (-1: nothing more). A region without shapes lets nothing through.
// Regions only refer to regions listed before them.
struct ClipRegion {
    std::vector<ClipShape> shapes;
    std::int32_t within = -1;
};

// Double-precision command used while building paths, before the final
// conversion to single precision.
struct PointD {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const PointD&, const PointD&) = default;
};

struct CommandD {
    CommandKind kind = CommandKind::Move;
    PointD p[3];
};

}  // namespace vexplot::svg
