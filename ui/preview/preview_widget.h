// SPDX-License-Identifier: MIT
// The preview control: paints what HpglPreviewModel holds and feeds it the
// mouse, the wheel and the animation timer.
#pragma once

#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <string>

#include "ui/preview/preview_model.h"

class QPainter;

namespace cut_ui {

// Posted to the owner when a played animation reaches the end.
inline constexpr int kPreviewAnimationEndedEvent = 0x8040;

class HpglPreview : public QFrame {
    Q_OBJECT

public:
    static constexpr const char* kObjectName = "OrmelCutHpglPreview";

    explicit HpglPreview(QWidget* parent = nullptr);
    ~HpglPreview() override;

    // False when the text holds no pen move (the control then shows "(No cut data)").
    bool SetHpgl(const std::string& text);
    // A drawing read before (ReadPreviewDrawing), with the axes as AxesSwapped says.
    bool SetDrawing(PreviewDrawing drawing);
    // Shows the cutter's texts with their axes swapped back: the drawing as it
    // lies on the material (the cutter's x runs along the drawing's y).
    void SetAxesSwapped(bool swapped);
    bool AxesSwapped() const { return model_.AxesSwapped(); }
    void SetUnits(const std::string& units);
    void SetFont(const QFont& font);
    void SetAnimationSpeed(int speed);
    void Play();
    void Pause();
    void ResetAnimation();
    void FitToWindow();
    bool IsPlaying() const { return model_.IsPlaying(); }
    // The sub-path chosen by a click (-1 for none), as the user picks it.
    int SelectedSubPath() const { return model_.SelectedSubPath(); }
    void SelectSubPath(int index);
    // The sub-path within reach of a point of the widget, or -1.
    int SubPathAt(const QPoint& widgetPos) const;

    // Who receives the end-of-animation event; the parent widget by default.
    void SetNotifyTarget(QObject* target) { notifyTarget_ = target; }
    // 33 ms normally; tests shorten it. Each tick still advances 0.033 s worth.
    void SetAnimationInterval(int milliseconds);
    int AnimationInterval() const { return timer_.interval(); }
    // One timer tick, as the timer would run it.
    void AdvanceAnimation();

    const HpglPreviewModel& Model() const { return model_; }
    QString StatusLine() const;
    QString HintLine() const;
    QString EmptyLine() const;

    // Paints one frame of the client area at (0,0); paintEvent and the
    // benchmark share it.
    void PaintFrame(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct LayerKey {
        std::uint64_t generation = 0;
        double scale = 0.0, offsetX = 0.0, offsetY = 0.0;
        int width = 0, height = 0;
        qreal dpr = 0.0;
        bool operator==(const LayerKey&) const = default;
    };

    void OnTimer();
    void SyncClientSize();
    QPoint ClientPos(const QPointF& widgetPos) const;
    void EnsureLayer(std::size_t fullCount);
    void DrawSegments(QPainter& painter, std::size_t from, std::size_t to);
    void DrawSelection(QPainter& painter) const;
    void DrawOrigin(QPainter& painter) const;
    void DrawMarker(QPainter& painter, const PreviewPoint& at, double radius, const QColor& fill,
                    const QColor& outline, double outlineWidth) const;
    void DrawTexts(QPainter& painter) const;

    HpglPreviewModel model_;
    QTimer timer_;
    QPointer<QObject> notifyTarget_;

    // Background, grid and the whole segments drawn so far; the animation only
    // appends to it, so a frame costs the new segments plus one blit.
    QImage layer_;
    LayerKey layerKey_;
    std::size_t layerCount_ = 0;
    std::uint64_t generation_ = 1;
};

// A visible child preview at the given place; the control id is kept in the
// "controlId" property so the owner can find it like any other child control.
HpglPreview* CreateHpglPreview(QWidget* parent, int x, int y, int width, int height, int controlId);

}  // namespace cut_ui
