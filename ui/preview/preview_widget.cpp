// SPDX-License-Identifier: MIT
#include "ui/preview/preview_widget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QResizeEvent>
#include <QVariant>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ui/texts.h"

namespace cut_ui {
namespace {

// Fills both the cached layer before the grid is drawn and the whole client area when there is
// nothing to show, so the empty and loaded states share one background.
const QColor kBackground(250, 250, 250);
const QColor kGridColor(224, 224, 224);
// Used by the painter's cut pen, by RasterLine through its rgb() value, and as the fill of the
// tool head while the pen is down.
const QColor kCutColor(231, 76, 60);
const QColor kTravelColor(52, 152, 219);
const QColor kSelectionColor(241, 196, 15);
const QColor kHeadCutOutline(160, 30, 30);
const QColor kHeadTravelOutline(30, 90, 180);
const QColor kStartColor(46, 204, 113);
const QColor kEndColor(230, 126, 34);
const QColor kStatusColor(60, 60, 60);
const QColor kOriginColor(90, 90, 90);
const QColor kHintColor(100, 100, 100);
const QColor kEmptyColor(120, 120, 120);

// Lines farther out than this are clipped before they reach the painter.
constexpr double kClipMargin = 8.0;

// Solid 1-pixel pen for cut batches the painter draws and for the partial segment; the square cap
// reaches half a pixel past each end.
QPen CutPen() {
    QPen pen(kCutColor, 1, Qt::SolidLine, Qt::SquareCap);
    return pen;
}

// Dashed pen for travel moves; these always go through the painter, because RasterLine only draws
// solid lines.
QPen TravelPen() {
    QPen pen(kTravelColor, 1, Qt::DashLine, Qt::FlatCap);
    return pen;
}

// Solid 1-pixel line straight into a 32-bit image (Bresenham, both end pixels
// set). A redraw of a large job is mostly short cut moves, and this is several
// times cheaper per line than going through the painter.
void RasterLine(uchar* bits, qsizetype bytesPerLine, int width, int height, double x0, double y0, double x1,
                double y1, QRgb colour) {
    // Clipping to just under width and height makes each floor below land on a valid pixel, e.g.
    // with width 100, x = 99.999999 floors to 99; a segment wholly outside draws nothing.
    if (!ClipSegmentToRect(x0, y0, x1, y1, 0.0, 0.0, width - 1e-6, height - 1e-6)) return;
    // The clamps also keep the indices inside the image if rounding in the clip leaves a
    // coordinate a hair outside.
    int ax = std::clamp(static_cast<int>(std::floor(x0)), 0, width - 1);
    int ay = std::clamp(static_cast<int>(std::floor(y0)), 0, height - 1);
    const int bx = std::clamp(static_cast<int>(std::floor(x1)), 0, width - 1);
    const int by = std::clamp(static_cast<int>(std::floor(y1)), 0, height - 1);
    // dx is kept positive and dy negative, so err = dx + dy tracks both axes; from (0,0) to (3,1)
    // dx = 3, dy = -1, err = 2, and the loop sets (0,0), (1,0), (2,1), (3,1).
    const int dx = std::abs(bx - ax), sx = ax < bx ? 1 : -1;
    const int dy = -std::abs(by - ay), sy = ay < by ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        // Treats each row as an array of 32-bit QRgb values, which holds only for a 32-bit image
        // such as the Format_RGB32 layer.
        reinterpret_cast<QRgb*>(bits + ay * bytesPerLine)[ax] = colour;
        // The end test runs after the write, so the end pixel is always set as well.
        if (ax == bx && ay == by) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            ax += sx;
        }
        if (e2 <= dx) {
            err += dx;
            ay += sy;
        }
    }
}

}  // namespace

HpglPreview::HpglPreview(QWidget* parent) : QFrame(parent) {
    setObjectName(QString::fromLatin1(kObjectName));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    // Every pixel is painted from the buffer; no background erase in between.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // The timer is only configured here; Play starts it, and Pause, ResetAnimation, SetDrawing or
    // a finished animation stop it.
    timer_.setInterval(HpglPreviewModel::kAnimationIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &HpglPreview::OnTimer);
    // Gives the model a client size before the first resize event arrives.
    SyncClientSize();
}

HpglPreview::~HpglPreview() { timer_.stop(); }

// The model works in client pixels inside the frame, so its size is the contents rectangle rather
// than the whole widget.
void HpglPreview::SyncClientSize() {
    const QRect r = contentsRect();
    model_.SetClientSize(r.width(), r.height());
}

// The text is read with the model's current axis setting, so a later SetAxesSwapped has to read it
// again.
bool HpglPreview::SetHpgl(const std::string& text) {
    return SetDrawing(ReadPreviewDrawing(text, model_.AxesSwapped()));
}

// The timer is stopped first so no tick runs on the old animation, and the client size is synced
// so the model takes the drawing against the current contents size.
bool HpglPreview::SetDrawing(PreviewDrawing drawing) {
    timer_.stop();
    SyncClientSize();
    const bool ok = model_.SetDrawing(std::move(drawing));
    // A new generation makes the cached layer's key differ, so the next paint rebuilds the layer
    // even when the view is unchanged.
    ++generation_;
    update();
    return ok;
}

// An unchanged setting returns at once; otherwise the stored text, if there is any, is read again
// with the new axes, which resets the animation and the layer.
void HpglPreview::SetAxesSwapped(bool swapped) {
    if (swapped == model_.AxesSwapped()) return;
    model_.SetAxesSwapped(swapped);
    if (!model_.HpglText().empty()) SetHpgl(std::string(model_.HpglText()));
}

void HpglPreview::SetUnits(const std::string& units) {
    model_.SetUnits(units);
    update();
}

void HpglPreview::SetFont(const QFont& font) {
    setFont(font);
    update();
}

void HpglPreview::SetAnimationSpeed(int speed) {
    model_.SetAnimationSpeed(speed);
    update();
}

// The timer starts only when the model reports that the animation runs, so there is no timer for a
// drawing it will not play.
void HpglPreview::Play() {
    if (model_.Play()) timer_.start();
    update();
}

void HpglPreview::Pause() {
    timer_.stop();
    model_.Pause();
    update();
}

void HpglPreview::ResetAnimation() {
    timer_.stop();
    model_.ResetAnimation();
    update();
}

void HpglPreview::FitToWindow() {
    SyncClientSize();
    model_.FitToWindow();
    update();
}

// A negative interval is stored as 0.
void HpglPreview::SetAnimationInterval(int milliseconds) { timer_.setInterval(milliseconds < 0 ? 0 : milliseconds); }

// Runs exactly one tick, the same work as a timer timeout.
void HpglPreview::AdvanceAnimation() { OnTimer(); }

// The timer is stopped whenever the model is no longer playing, and only the tick that finished
// the animation posts the end event. The event goes to the notify target if set, otherwise to the
// parent; posting queues it, so it arrives after this call returns.
void HpglPreview::OnTimer() {
    const bool finished = model_.Tick();
    if (!model_.IsPlaying()) timer_.stop();
    if (finished) {
        QObject* target = notifyTarget_ ? notifyTarget_.data() : parentWidget();
        if (target) QCoreApplication::postEvent(target, new QEvent(static_cast<QEvent::Type>(kPreviewAnimationEndedEvent)));
    }
    update();
}

QString HpglPreview::StatusLine() const { return QString::fromStdString(model_.StatusText()); }
QString HpglPreview::HintLine() const { return QString::fromStdString(cut_core::Text(cut_core::TextKey::PreviewHint)); }
QString HpglPreview::EmptyLine() const { return QString::fromStdString(cut_core::Text(cut_core::TextKey::NoCutData)); }

void HpglPreview::SelectSubPath(int index) {
    model_.SelectSubPath(index);
    update();
}

// Returns -1 with no moves or a non-positive scale, which also keeps the division below from
// dividing by zero; the model point is ToModel's inverse of ToPixel.
int HpglPreview::SubPathAt(const QPoint& widgetPos) const {
    if (!model_.HasMoves() || model_.Scale() <= 0.0) return -1;
    const QPoint p = ClientPos(QPointF(widgetPos));
    return model_.HitTest((p.x() - model_.OffsetX()) / model_.Scale(), (p.y() - model_.OffsetY()) / model_.Scale());
}

// toPoint rounds to the nearest integer, so model picks and drags see whole client pixels.
QPoint HpglPreview::ClientPos(const QPointF& widgetPos) const {
    return widgetPos.toPoint() - contentsRect().topLeft();
}

// The model's Resize also refits the view when a drawing is loaded.
void HpglPreview::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const QRect r = contentsRect();
    model_.Resize(r.width(), r.height());
}

// Only the left button starts a pick or drag; other buttons go to the frame's handling.
void HpglPreview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    const QPoint p = ClientPos(event->position());
    model_.MousePress(p.x(), p.y());
    event->accept();
}

// Moves only pan while the left button is held and the model has a drag running; the event is
// accepted either way.
void HpglPreview::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && model_.IsDragging()) {
        const QPoint p = ClientPos(event->position());
        model_.MouseMove(p.x(), p.y());
        update();
    }
    event->accept();
}

// The release may change the selection or end a drag, so the widget repaints whatever the model
// returns.
void HpglPreview::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    const QPoint p = ClientPos(event->position());
    model_.MouseRelease(p.x(), p.y());
    update();
    event->accept();
}

void HpglPreview::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click only refits; it starts no drag.
    if (event->button() == Qt::LeftButton) {
        FitToWindow();
        event->accept();
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}

// Only the vertical angle delta zooms; the position stays fractional, unlike ClientPos, so zooming
// is centred on the exact cursor point.
void HpglPreview::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {  // a sideways wheel is not a zoom
        event->ignore();
        return;
    }
    const QPointF p = event->position() - QPointF(contentsRect().topLeft());
    model_.Wheel(p.x(), p.y(), delta);
    update();
    event->accept();
}

// Content is painted clipped to and translated into the contents rectangle, so PaintFrame works in
// client pixels; the frame is drawn afterwards in widget coordinates.
void HpglPreview::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    const QRect r = contentsRect();
    painter.save();
    painter.setClipRect(r);
    painter.translate(r.topLeft());
    PaintFrame(painter);
    painter.restore();
    drawFrame(&painter);
}

// The layer caches the background, grid and fully drawn segments. With the same key and a count
// that did not shrink, only the segments [layerCount_, fullCount) are added, e.g. 30 when the
// count goes from 120 to 150 while playing. Any change of view, size, pixel ratio or drawing, or a
// count that went back as on reset, rebuilds it from scratch.
void HpglPreview::EnsureLayer(std::size_t fullCount) {
    const int w = model_.ClientWidth();
    const int h = model_.ClientHeight();
    const qreal dpr = devicePixelRatioF();
    const LayerKey key{generation_, model_.Scale(), model_.OffsetX(), model_.OffsetY(), w, h, dpr};
    if (key == layerKey_ && !layer_.isNull() && fullCount >= layerCount_) {
        if (fullCount > layerCount_) {
            QPainter p(&layer_);
            DrawSegments(p, layerCount_, fullCount);
            layerCount_ = fullCount;
        }
        return;
    }
    // Device pixels round up and never go below 1, e.g. width 301 at ratio 1.25 gives 376.25, so
    // 377 pixels.
    const QSize pixels(std::max(1, static_cast<int>(std::ceil(w * dpr))), std::max(1, static_cast<int>(std::ceil(h * dpr))));
    // The image is reallocated only when its pixel size changes; otherwise it is just refilled.
    if (layer_.size() != pixels) layer_ = QImage(pixels, QImage::Format_RGB32);
    layer_.setDevicePixelRatio(dpr);
    layer_.fill(kBackground);
    QPainter p(&layer_);
    const PreviewGrid grid = model_.Grid();
    if (!grid.xs.empty() || !grid.ys.empty()) {
        p.setPen(QPen(kGridColor, 1));
        std::vector<QLineF> lines;
        lines.reserve(grid.xs.size() + grid.ys.size());
        for (double y : grid.ys) {
            // Truncating to an int puts each grid line on a whole pixel.
            const double py = static_cast<int>(y);
            lines.emplace_back(0.0, py, static_cast<double>(w), py);
        }
        for (double x : grid.xs) {
            const double px = static_cast<int>(x);
            lines.emplace_back(px, 0.0, px, static_cast<double>(h));
        }
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
    DrawSegments(p, 0, fullCount);
    layerKey_ = key;
    layerCount_ = fullCount;
}

// Consecutive segments with the same pen state are gathered into one batch and drawn together; a
// pen change flushes the batch first, so the drawing order is kept. `to` is clamped to the segment
// count.
void HpglPreview::DrawSegments(QPainter& painter, std::size_t from, std::size_t to) {
    const std::vector<PreviewSegment>& segs = model_.Segments();
    if (to > segs.size()) to = segs.size();
    if (from >= to) return;
    // The clip rectangle reaches kClipMargin pixels past the client area on every side.
    const double left = -kClipMargin, top = -kClipMargin;
    const double right = model_.ClientWidth() + kClipMargin, bottom = model_.ClientHeight() + kClipMargin;
    const QPen cutPen = CutPen();
    const QPen travelPen = TravelPen();
    std::vector<QLineF> batch;
    batch.reserve(std::min<std::size_t>(to - from, 4096));
    bool batchPenDown = segs[from].penDown;
    // Cut lines go straight into the layer when it maps one to one onto pixels;
    // the painter draws into the same memory at once, so the order holds.
    const bool direct = painter.device() == &layer_ && layer_.format() == QImage::Format_RGB32 &&
                        layer_.devicePixelRatio() == 1.0 && !painter.transform().isScaling() &&
                        !painter.transform().isTranslating();
    // Direct writing needs model pixels to equal image pixels, so a device pixel ratio other than
    // 1 or any painter transform sends every line through the painter; bits stays null then.
    uchar* const bits = direct ? layer_.bits() : nullptr;
    const qsizetype bytesPerLine = layer_.bytesPerLine();
    const int width = layer_.width(), height = layer_.height();
    const QRgb cutRgb = kCutColor.rgb();
    auto flush = [&] {
        if (batch.empty()) return;
        // Only cut batches take the raster path; travel batches keep the painter for their dashes.
        if (batchPenDown && bits) {
            for (const QLineF& l : batch) RasterLine(bits, bytesPerLine, width, height, l.x1(), l.y1(), l.x2(), l.y2(), cutRgb);
            batch.clear();
            return;
        }
        painter.setPen(batchPenDown ? cutPen : travelPen);
        painter.drawLines(batch.data(), static_cast<int>(batch.size()));
        batch.clear();
    };
    for (std::size_t i = from; i < to; ++i) {
        const PreviewSegment& s = segs[i];
        if (s.penDown != batchPenDown) {
            flush();
            batchPenDown = s.penDown;
        }
        PreviewPoint a = model_.ToPixel(s.x0, s.y0);
        PreviewPoint b = model_.ToPixel(s.x1, s.y1);
        // Zoomed out, many moves start and end inside one pixel that the move
        // before (same pen, ending there) has already set. Decided per segment,
        // so the picture does not depend on how the drawing was split up.
        if (i > 0 && segs[i - 1].penDown == s.penDown && std::floor(a.x) == std::floor(b.x) &&
            std::floor(a.y) == std::floor(b.y)) {
            continue;
        }
        if (!ClipSegmentToRect(a.x, a.y, b.x, b.y, left, top, right, bottom)) continue;
        batch.emplace_back(a.x, a.y, b.x, b.y);
    }
    flush();
}

// Nothing is drawn for an index outside the run list, -1 included; each pair of neighbouring
// points becomes one clipped line, drawn 3 pixels wide with round caps and joins.
void HpglPreview::DrawSelection(QPainter& painter) const {
    const int index = model_.SelectedSubPath();
    if (index < 0 || static_cast<std::size_t>(index) >= model_.SubPaths().size()) return;
    const std::vector<PreviewPoint>& pts = model_.SubPaths()[index];
    const double left = -kClipMargin, top = -kClipMargin;
    const double right = model_.ClientWidth() + kClipMargin, bottom = model_.ClientHeight() + kClipMargin;
    std::vector<QLineF> lines;
    lines.reserve(pts.size());
    for (std::size_t k = 1; k < pts.size(); ++k) {
        PreviewPoint a = model_.ToPixel(pts[k - 1].x, pts[k - 1].y);
        PreviewPoint b = model_.ToPixel(pts[k].x, pts[k].y);
        if (!ClipSegmentToRect(a.x, a.y, b.x, b.y, left, top, right, bottom)) continue;
        lines.emplace_back(a.x, a.y, b.x, b.y);
    }
    painter.setPen(QPen(kSelectionColor, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
}

void HpglPreview::DrawOrigin(QPainter& painter) const {
    // The cutter's origin, and an arrow the way the media feeds from it.
    const PreviewPoint o = model_.ToPixel(0.0, 0.0);
    // A non-finite view would give no usable position, so the origin is skipped.
    if (!std::isfinite(o.x) || !std::isfinite(o.y)) return;
    const PreviewPoint feed = model_.FeedDirection();
    constexpr double kArrow = 36.0, kHead = 7.0, kRing = 5.0;
    const QPointF from(o.x, o.y);
    const QPointF to(o.x + feed.x * kArrow, o.y + feed.y * kArrow);
    // `back` points against the feed and `side` across it at 0.6 of the head length; with feed
    // (1,0) the triangle is the tip, tip + (-7, 4.2) and tip + (-7, -4.2).
    const QPointF back(-feed.x * kHead, -feed.y * kHead), side(-feed.y * kHead * 0.6, feed.x * kHead * 0.6);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kOriginColor, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(from, kRing, kRing);
    painter.drawLine(from, to);
    painter.setBrush(kOriginColor);
    painter.drawPolygon(QPolygonF({to, to + back + side, to + back - side}));
    painter.setFont(font());
    const QString label = QString::fromStdString(cut_core::Text(cut_core::ExtraText::FeedDirection));
    // With feed along y the label sits right of the tip; with feed along x it sits a little left
    // and below it.
    painter.drawText(to + QPointF(feed.y != 0.0 ? 6.0 : -8.0, feed.y != 0.0 ? 4.0 : 16.0), label);
    painter.restore();
}

void HpglPreview::DrawMarker(QPainter& painter, const PreviewPoint& at, double radius, const QColor& fill,
                             const QColor& outline, double outlineWidth) const {
    const PreviewPoint c = model_.ToPixel(at.x, at.y);
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
    const double w = model_.ClientWidth(), h = model_.ClientHeight();
    // A marker whose centre lies more than its radius plus 4 pixels outside the client area is not
    // drawn.
    if (c.x < -radius - 4 || c.y < -radius - 4 || c.x > w + radius + 4 || c.y > h + radius + 4) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(outline, outlineWidth));
    painter.setBrush(fill);
    painter.drawEllipse(QPointF(c.x, c.y), radius, radius);
    painter.restore();
}

// The status text may wrap within a 40-pixel band at the top; the hint keeps to a single line in
// the bottom 22 pixels.
void HpglPreview::DrawTexts(QPainter& painter) const {
    const int w = model_.ClientWidth(), h = model_.ClientHeight();
    painter.setFont(font());
    painter.setPen(kStatusColor);
    painter.drawText(QRect(6, 4, std::max(0, w - 6), 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     StatusLine());
    painter.setPen(kHintColor);
    painter.drawText(QRect(6, h - 22, std::max(0, w - 6), 22), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     HintLine());
}

// Painting goes from the back to the front: cached layer, uncached partial segment, origin, then
// the selection once complete, the head while animating, start and end markers once complete, and
// the texts on top.
void HpglPreview::PaintFrame(QPainter& painter) {
    const int w = model_.ClientWidth(), h = model_.ClientHeight();
    if (w <= 0 || h <= 0) return;
    if (!model_.HasMoves()) {
        painter.fillRect(QRect(0, 0, w, h), kBackground);
        painter.setFont(font());
        painter.setPen(kEmptyColor);
        painter.drawText(QRect(0, 0, w, h), Qt::AlignCenter | Qt::TextSingleLine, EmptyLine());
        return;
    }

    const PreviewDrawExtent extent = model_.DrawExtent();
    EnsureLayer(extent.fullCount);
    painter.drawImage(QPointF(0, 0), layer_);

    // The partial segment changes every tick, so it is drawn on top of the layer here rather than
    // cached.
    if (extent.hasPartial) {
        PreviewPoint a = model_.ToPixel(extent.partial.x0, extent.partial.y0);
        PreviewPoint b = model_.ToPixel(extent.partial.x1, extent.partial.y1);
        if (ClipSegmentToRect(a.x, a.y, b.x, b.y, -kClipMargin, -kClipMargin, w + kClipMargin, h + kClipMargin)) {
            painter.setPen(extent.partial.penDown ? CutPen() : TravelPen());
            painter.drawLine(QLineF(a.x, a.y, b.x, b.y));
        }
    }
    DrawOrigin(painter);
    if (model_.IsComplete()) DrawSelection(painter);
    if (model_.IsAnimating()) {
        const PreviewHead head = model_.Head();
        if (head.penDown) {
            DrawMarker(painter, head.at, 6.0, kCutColor, kHeadCutOutline, 2.0);
        } else {
            DrawMarker(painter, head.at, 6.0, kTravelColor, kHeadTravelOutline, 2.0);
        }
    }
    if (model_.IsComplete() && extent.anyDrawn) {
        DrawMarker(painter, extent.first, 5.0, kStartColor, Qt::white, 1.0);
        // A run that ends where it started gets only the start marker.
        if (extent.last.x != extent.first.x || extent.last.y != extent.first.y) {
            DrawMarker(painter, extent.last, 5.0, kEndColor, Qt::white, 1.0);
        }
    }
    DrawTexts(painter);
}

// Places the preview at the given geometry, keeps controlId as a dynamic property and shows it;
// with a parent it belongs to that parent's object tree.
HpglPreview* CreateHpglPreview(QWidget* parent, int x, int y, int width, int height, int controlId) {
    auto* preview = new HpglPreview(parent);
    preview->setProperty("controlId", controlId);
    preview->setGeometry(x, y, width, height);
    preview->show();
    return preview;
}

}  // namespace cut_ui
