// SPDX-License-Identifier: MIT
// Paint cost of the preview on a 100,000-segment job, offscreen: a pan (full
// redraw), a repaint of an unchanged view, and animation frames. A frame has
// to stay well below 16 ms for the 33 ms animation and for dragging to feel smooth.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/preview/preview_widget.h"

namespace {

// A sign of glyph-like closed outlines: each shape is one travel move and a
// 48-sided wobbly ring, so the job has about `segments` moves.
std::string MakeSignText(int segments) {
    constexpr int kSides = 48;
    const int shapes = segments / (kSides + 1);
    const int columns = static_cast<int>(std::ceil(std::sqrt(shapes * 1.3)));
    std::string text = "IN;SP1;";
    text.reserve(static_cast<std::size_t>(segments) * 16);
    char buf[64];
    for (int s = 0; s < shapes; ++s) {
        const double cx = (s % columns) * 400.0 + 200.0;
        const double cy = (s / columns) * 520.0 + 260.0;
        for (int k = 0; k <= kSides; ++k) {
            const double a = 2.0 * 3.141592653589793 * (k % kSides) / kSides;
            const double r = 150.0 + 40.0 * std::sin(a * (3 + s % 4));
            const long x = std::lround(cx + r * std::cos(a));
            const long y = std::lround(cy + 1.3 * r * std::sin(a));
            std::snprintf(buf, sizeof buf, "%s%ld,%ld;", k == 0 ? "PU" : "PD", x, y);
            text += buf;
        }
    }
    text += "PU0,0;SP0;";
    return text;
}

const std::string& SignText() {
    static const std::string text = MakeSignText(100000);
    return text;
}

struct Fixture {
    cut_ui::HpglPreview preview;
    QImage target;

    Fixture(int width, int height) {
        preview.resize(width, height);
        preview.SetHpgl(SignText());
        const auto& m = preview.Model();
        target = QImage(m.ClientWidth(), m.ClientHeight(), QImage::Format_ARGB32_Premultiplied);
    }

    void Paint() {
        QPainter painter(&target);
        preview.PaintFrame(painter);
    }

    void Send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, preview.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&preview, &e);
    }
};

void BM_PreviewParse(benchmark::State& state) {
    cut_ui::HpglPreviewModel model;
    model.SetClientSize(704, 476);
    for (auto _ : state) benchmark::DoNotOptimize(model.SetHpgl(SignText()));
    state.counters["segments"] = static_cast<double>(model.Segments().size());
}

// Dragging: every mouse move shifts the view, so the cached drawing is rebuilt.
void BM_PreviewPanFrame(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    f.Send(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        ++step;
        f.Send(QEvent::MouseMove, QPointF(100 + (step & 1), 100), Qt::NoButton, Qt::LeftButton);
        f.Paint();
    }
    f.Send(QEvent::MouseButtonRelease, QPointF(100, 100), Qt::LeftButton, Qt::NoButton);
    state.counters["segments"] = static_cast<double>(f.preview.Model().Segments().size());
}

// A repaint with nothing changed (window uncovered, status text refresh).
void BM_PreviewStillFrame(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    f.Paint();
    for (auto _ : state) f.Paint();
}

// The animation at a given speed: one timer tick and one paint per frame;
// the run restarts whenever the animation ends.
void BM_PreviewAnimationFrame(benchmark::State& state) {
    Fixture f(704, 476);
    f.preview.SetAnimationSpeed(static_cast<int>(state.range(0)));
    f.preview.Play();
    for (auto _ : state) {
        if (!f.preview.IsPlaying()) f.preview.Play();
        f.preview.AdvanceAnimation();
        f.Paint();
    }
}

// The same while zoomed in on a corner: most of the job lies outside.
void BM_PreviewAnimationFrameZoomed(benchmark::State& state) {
    Fixture f(704, 476);
    for (int i = 0; i < 15; ++i) {
        QWheelEvent wheel(QPointF(120, 100), f.preview.mapToGlobal(QPointF(120, 100)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&f.preview, &wheel);
    }
    f.preview.SetAnimationSpeed(50);
    f.preview.Play();
    for (auto _ : state) {
        if (!f.preview.IsPlaying()) f.preview.Play();
        f.preview.AdvanceAnimation();
        f.Paint();
    }
}

// The whole widget path (paint event, frame, backing image) half way through.
void BM_PreviewGrabHalfWay(benchmark::State& state) {
    Fixture f(704, 476);
    f.preview.SetAnimationSpeed(100);
    f.preview.Play();
    while (f.preview.Model().Progress() < 0.5) f.preview.AdvanceAnimation();
    f.preview.Pause();
    for (auto _ : state) benchmark::DoNotOptimize(f.preview.grab());
}

BENCHMARK(BM_PreviewParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPanFrame)->Args({704, 476})->Args({1344, 836})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewStillFrame)->Args({704, 476})->Args({1344, 836})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewAnimationFrame)->Arg(1)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewAnimationFrameZoomed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewGrabHalfWay)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
