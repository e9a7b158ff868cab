// SPDX-License-Identifier: MIT
// The preview's state and maths without any toolkit: reading the pen moves of
// a cutter text, bounds, cut runs, fitting, zoom and pan, picking a cut run
// and playing the cutting order. The widget only paints what this decides.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/device_geometry.h"
#include "conversion/pen_moves.h"

namespace cut_ui {

using PreviewMove = cut_core::PenMove;

struct PreviewPoint {
    double x = 0.0;
    double y = 0.0;
};

struct PreviewSegment {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    double length = 0.0;
    bool penDown = false;
};

// How far the moves are drawn at the current progress: segments [0, fullCount)
// completely, then optionally one segment up to an interpolated end point.
struct PreviewDrawExtent {
    std::size_t fullCount = 0;
    bool hasPartial = false;
    PreviewSegment partial;   // clipped copy of segments[fullCount]
    bool anyDrawn = false;
    PreviewPoint first;       // start of the first drawn segment
    PreviewPoint last;        // end of the last drawn (or partial) segment
};

struct PreviewHead {
    PreviewPoint at;
    bool penDown = false;
};

// Grid lines already mapped to client pixels.
struct PreviewGrid {
    double step = 0.0;
    std::vector<double> xs;   // vertical lines
    std::vector<double> ys;   // horizontal lines
};

// The pen moves of a cutter text and what is worked out from them once: the
// bounds, the cut runs and the segments with their running length. Made on
// any thread (the window reads a large job's text beside its event loop) and
// handed to the model whole.
struct PreviewDrawing {
    std::string text;
    std::vector<PreviewMove> moves;
    bool hasPageSize = false;
    double pageWidth = 0.0, pageHeight = 0.0;
    double minX = 0.0, maxX = 100.0, minY = 0.0, maxY = 100.0;
    std::vector<std::vector<PreviewPoint>> subPaths;
    std::vector<PreviewSegment> segments;
    std::vector<double> cumulativeLength{0.0};
    double totalLength = 0.0;
};

// Reads `text`. With `swapAxes` each point (and the page size) is read with
// its axes swapped, so a cutter whose x runs along the drawing's y shows the
// drawing as it was drawn instead of mirrored.
PreviewDrawing ReadPreviewDrawing(std::string text, bool swapAxes = false);

class HpglPreviewModel {
public:
    static constexpr double kDefaultAnimationStep = 0.23282828282828283;
    static constexpr double kZoomInFactor = 1.15;
    static constexpr double kZoomOutFactor = 0.8695652173913044;
    static constexpr int kAnimationIntervalMs = 33;
    static constexpr double kTickSeconds = 0.033;
    static constexpr int kFitMargin = 96;
    static constexpr int kClickSlop = 4;          // Manhattan pixels
    static constexpr double kHitTolerancePx = 8.0;
    static constexpr double kUnitsPerMm = cut_core::kHostDeviceGeometry.unitsPerMm;
    static constexpr int kMaxGridLines = 256;
    static constexpr std::size_t kStatusTextCapacity = 512;

    // Parses and shows `text`; false when it holds no pen move.
    bool SetHpgl(std::string_view text);
    // Shows a drawing read before; false when it holds no pen move.
    bool SetDrawing(PreviewDrawing drawing);
    const std::string& HpglText() const { return d_.text; }
    // Whether SetHpgl reads its texts with the axes swapped (ReadPreviewDrawing).
    void SetAxesSwapped(bool swapped) { axesSwapped_ = swapped; }
    bool AxesSwapped() const { return axesSwapped_; }
    // A unit step, in model coordinates, the way the cutter feeds the media
    // (its x axis).
    PreviewPoint FeedDirection() const { return axesSwapped_ ? PreviewPoint{0.0, 1.0} : PreviewPoint{1.0, 0.0}; }

    // "in" selects inches; anything else (empty too) millimetres.
    void SetUnits(std::string_view units);
    const std::string& Units() const { return units_; }
    bool UsesInches() const { return units_ == "in"; }

    // 1..100, clamped.
    void SetAnimationSpeed(int speed);
    double AnimationStep() const { return animationStep_; }
    static double AnimationStepForSpeed(int speed);

    // True when the animation (and so the timer) runs afterwards.
    bool Play();
    void Pause();
    void ResetAnimation();
    // One timer tick; true exactly when this tick finished the animation.
    bool Tick();
    bool IsPlaying() const { return playing_; }
    double Progress() const { return progress_; }
    bool IsComplete() const { return progress_ >= 0.999999999; }
    bool IsAnimating() const { return progress_ > 1e-12 && progress_ < 0.999999999; }

    // Client area in pixels; Resize also refits when there is a drawing.
    void SetClientSize(int width, int height);
    void Resize(int width, int height);
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void FitToWindow();

    void Wheel(double x, double y, int delta);
    void MousePress(int x, int y);
    void MouseMove(int x, int y);
    // True when the release was a click that picked (or cleared) a selection.
    bool MouseRelease(int x, int y);
    void DoubleClick() { FitToWindow(); }
    bool IsDragging() const { return dragging_; }

    // Index of the cut run within 8 pixels of the model point, or -1.
    int HitTest(double modelX, double modelY) const;
    int SelectedSubPath() const { return selectedSubPath_; }
    void SelectSubPath(int index);

    bool HasMoves() const { return !d_.moves.empty(); }
    const std::vector<PreviewMove>& Moves() const { return d_.moves; }
    const std::vector<std::vector<PreviewPoint>>& SubPaths() const { return d_.subPaths; }
    const std::vector<PreviewSegment>& Segments() const { return d_.segments; }
    const std::vector<double>& CumulativeLength() const { return d_.cumulativeLength; }
    double TotalLength() const { return d_.totalLength; }
    bool HasPageSize() const { return d_.hasPageSize; }
    double PageWidth() const { return d_.pageWidth; }
    double PageHeight() const { return d_.pageHeight; }
    double MinX() const { return d_.minX; }
    double MaxX() const { return d_.maxX; }
    double MinY() const { return d_.minY; }
    double MaxY() const { return d_.maxY; }
    double Scale() const { return scale_; }
    double OffsetX() const { return offsetX_; }
    double OffsetY() const { return offsetY_; }
    void SetView(double scale, double offsetX, double offsetY);

    PreviewPoint ToPixel(double x, double y) const { return {scale_ * x + offsetX_, scale_ * y + offsetY_}; }
    PreviewPoint ToModel(double px, double py) const { return {(px - offsetX_) / scale_, (py - offsetY_) / scale_}; }

    // Drawn length L = totalLength × progress and what of the moves it covers.
    double DrawnLength() const;
    PreviewDrawExtent DrawExtent() const;
    PreviewHead Head() const;
    PreviewGrid Grid() const;
    static double GridStep(double extent);

    // "W × H mm" (or in), with the selected run's number and size appended.
    std::string StatusText() const;

private:
    std::string units_ = "mm";
    PreviewDrawing d_;
    bool axesSwapped_ = false;
    double scale_ = 1.0;
    double offsetX_ = 0.0, offsetY_ = 0.0;
    bool dragging_ = false;
    int pressX_ = 0, pressY_ = 0;
    double dragStartOffsetX_ = 0.0, dragStartOffsetY_ = 0.0;
    int selectedSubPath_ = -1;
    double progress_ = 1.0;
    bool playing_ = false;
    double animationStep_ = kDefaultAnimationStep;
    int clientWidth_ = 0, clientHeight_ = 0;
};

// Liang–Barsky clip of a pixel segment to [left,right]×[top,bottom]; false when
// nothing is left. Keeps the painter away from far-off and huge coordinates.
bool ClipSegmentToRect(double& x0, double& y0, double& x1, double& y1,
                       double left, double top, double right, double bottom);

// Distance from (px,py) to the segment; a segment shorter than 1e-9 uses its start.
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by);

}  // namespace cut_ui
