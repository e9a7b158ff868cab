// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <string>

#include "ui/preview/preview_widget.h"
#include "ui/texts.h"

namespace {

using cut_ui::HpglPreview;
using cut_ui::kPreviewAnimationEndedEvent;

// Exercises the Qt preview widget on top of the model: its object name and defaults, creation
// through CreateHpglPreview, mouse and wheel input, and the end-of-animation event sent to a
// parent or notify target. Rendering is checked by counting pixel colours in frames painted off
// screen. The PreviewWidget fixture sets the language to English before each test and to Chinese
// after it. It renders through PaintFrame into an image of the model's client size and counts
// pixels of a given colour, or pixels that differ from the 250, 250, 250 background. EventRecorder
// is the receiving widget that counts end events.
class EventRecorder : public QWidget {
public:
    int ended = 0;

protected:
    // Only the preview's end event type is counted and consumed, and every other event goes on to
    // QWidget.
    bool event(QEvent* e) override {
        if (e->type() == static_cast<QEvent::Type>(kPreviewAnimationEndedEvent)) {
            ++ended;
            return true;
        }
        return QWidget::event(e);
    }
};

class PreviewWidget : public ::testing::Test {
protected:
    void SetUp() override { cut_core::SetCurrentLanguage(cut_core::Language::English); }
    void TearDown() override { cut_core::SetCurrentLanguage(cut_core::Language::Chinese); }

    // The image starts black, so pixels that PaintFrame leaves unpainted count as non-background.
    static QImage Frame(HpglPreview& preview) {
        QImage image(preview.Model().ClientWidth(), preview.Model().ClientHeight(), QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        preview.PaintFrame(painter);
        return image;
    }

    // A null area means the whole image, and both edges of the rectangle are included.
    static int CountColour(const QImage& image, const QColor& colour, QRect area = QRect()) {
        if (area.isNull()) area = image.rect();
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y) == colour;
        }
        return n;
    }

    static int CountNotBackground(const QImage& image, QRect area) {
        return area.width() * area.height() - CountColour(image, QColor(250, 250, 250), area);
    }
};

// A 400-unit square from 40,40 and a separate diagonal run from 600,40 to 800,240, wrapped in
// setup commands that add no moves.
const std::string kSquare = "IN;SP1;PU40,40;PD440,40;PD440,440;PD40,440;PD40,40;PU600,40;PD800,240;PU;SP0;";

TEST_F(PreviewWidget, CarriesTheWindowClassNameAndDefaults) {
    HpglPreview preview;
    EXPECT_EQ(preview.objectName(), QStringLiteral("OrmelCutHpglPreview"));
    EXPECT_EQ(preview.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(preview.AnimationInterval(), 33);
    EXPECT_FALSE(preview.IsPlaying());
    EXPECT_EQ(preview.HintLine(), QStringLiteral("Wheel zoom | Drag pan | Dbl-click fit | Click to select sub-path"));
}

TEST_F(PreviewWidget, CreatedAsAVisibleChildAtItsPlace) {
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    // The arguments are parent, x, y, width, height and an id that is stored in the controlId
    // property.
    HpglPreview* preview = cut_ui::CreateHpglPreview(&owner, 564, 34, 200, 150, 1001);
    EXPECT_EQ(preview->parentWidget(), &owner);
    EXPECT_EQ(preview->geometry(), QRect(564, 34, 200, 150));
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->property("controlId").toInt(), 1001);
    EXPECT_EQ(owner.findChild<HpglPreview*>(QStringLiteral("OrmelCutHpglPreview")), preview);
}

TEST_F(PreviewWidget, EmptyTextShowsNoCutDataAndNothingElse) {
    HpglPreview preview;
    preview.resize(400, 300);
    EXPECT_FALSE(preview.SetHpgl(""));
    EXPECT_EQ(preview.EmptyLine(), QStringLiteral("(No cut data)"));
    const QImage image = Frame(preview);
    const int w = image.width(), h = image.height();
    // Text in the middle band only: no status line at the top, no hint at the bottom.
    EXPECT_GT(CountNotBackground(image, QRect(0, h / 2 - 12, w, 24)), 20);
    EXPECT_EQ(CountNotBackground(image, QRect(0, 0, w, 44)), 0);
    EXPECT_EQ(CountNotBackground(image, QRect(0, h - 22, w, 22)), 0);
    // The real paint path copes too, also at a size of nothing.
    EXPECT_FALSE(preview.grab().isNull());
    HpglPreview tiny;
    tiny.resize(1, 1);
    EXPECT_FALSE(tiny.grab().isNull());
    // Switching the language changes the empty text at once, with no new SetHpgl.
    cut_core::SetCurrentLanguage(cut_core::Language::Chinese);
    EXPECT_EQ(preview.EmptyLine(), QStringLiteral("(无切割数据)"));
}

TEST_F(PreviewWidget, PaintsCutsTravelGridMarkersAndTexts) {
    HpglPreview preview;
    preview.resize(600, 420);
    ASSERT_TRUE(preview.SetHpgl(kSquare));
    const QImage image = Frame(preview);
    // Each colour stands for one drawing element named in the messages. The selection colour must
    // be absent until something is clicked.
    EXPECT_GT(CountColour(image, QColor(231, 76, 60)), 400) << "cut lines";
    EXPECT_GT(CountColour(image, QColor(52, 152, 219)), 10) << "dashed travel";
    EXPECT_GT(CountColour(image, QColor(224, 224, 224)), 400) << "grid";
    EXPECT_GT(CountColour(image, QColor(46, 204, 113)), 20) << "start marker";
    EXPECT_GT(CountColour(image, QColor(230, 126, 34)), 20) << "end marker";
    EXPECT_EQ(CountColour(image, QColor(241, 196, 15)), 0) << "nothing selected";
    // The drawing spans 40…800 by 40…440, that is 760 × 400 units, which reads 19 × 10 mm at 40
    // units per mm.
    EXPECT_EQ(preview.StatusLine(), QString::fromUtf8("19.00 × 10.00 mm"));
    const int w = image.width(), h = image.height();
    EXPECT_GT(CountNotBackground(image, QRect(6, 4, 160, 20)), 20) << "status text";
    EXPECT_GT(CountNotBackground(image, QRect(6, h - 22, 200, 22)), 20) << "hint line";
    (void)w;
}

TEST_F(PreviewWidget, ClickSelectsARunAndShowsItsSize) {
    HpglPreview preview;
    preview.resize(600, 420);
    preview.show();
    ASSERT_TRUE(preview.SetHpgl(kSquare));
    const auto& m = preview.Model();
    // ToPixel gives client coordinates, and adding the contents rectangle's corner turns them into
    // widget coordinates for QTest.
    const QPoint frame = preview.contentsRect().topLeft();
    const auto pixel = m.ToPixel(700, 140);  // on the diagonal run
    const QPoint at = QPoint(static_cast<int>(pixel.x), static_cast<int>(pixel.y)) + frame;
    QTest::mouseClick(&preview, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(m.SelectedSubPath(), 1);
    // Run #2 is the 200 × 200 diagonal, 5 × 5 mm. In inches, 19/25.4 rounds to 0.75 and 5/25.4 to
    // 0.20.
    EXPECT_EQ(preview.StatusLine(), QString::fromUtf8("19.00 × 10.00 mm  |  #2: 5.00 × 5.00 mm"));
    EXPECT_GT(CountColour(Frame(preview), QColor(241, 196, 15)), 30) << "selection drawn";
    preview.SetUnits("in");
    EXPECT_EQ(preview.StatusLine(), QString::fromUtf8("0.75 × 0.39 in  |  #2: 0.20 × 0.20 in"));

    // A drag pans and keeps the selection.
    const double ox = m.OffsetX();
    QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // Built by hand so that the move event reports the left button as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(130, 110), QPointF(130, 110), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&preview, &move);
    QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(130, 110));
    // A 30-pixel move to the right shifts the offset by exactly 30, and the pan leaves the
    // selection alone.
    EXPECT_EQ(m.OffsetX(), ox + 30);
    EXPECT_EQ(m.SelectedSubPath(), 1);

    // The wheel zooms about the cursor; a double click fits again.
    const double scale = m.Scale();
    // An upward angle delta of 120 is one positive wheel step, so the scale rises by 1.15.
    QWheelEvent wheel(QPointF(200, 150), preview.mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&preview, &wheel);
    EXPECT_DOUBLE_EQ(m.Scale(), scale * 1.15);
    QTest::mouseDClick(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(m.Scale(), scale);
    EXPECT_FALSE(m.IsDragging()) << "the second press of a double click starts no drag";
}

TEST_F(PreviewWidget, PostsTheEndEventToItsParentWhenTheAnimationStops) {
    EventRecorder owner;
    // With the owner as parent, the owner receives the end event and Qt deletes the preview along
    // with it.
    auto* preview = new HpglPreview(&owner);
    preview->resize(300, 200);
    ASSERT_TRUE(preview->SetHpgl(kSquare));
    preview->SetAnimationSpeed(100);
    // At full speed the run takes about 68 ticks, so a 1 ms interval ends it quickly. qWaitFor
    // spins the event loop until the event arrives or 5 s pass.
    preview->SetAnimationInterval(1);
    preview->Play();
    EXPECT_TRUE(preview->IsPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.ended > 0; }, 5000));
    EXPECT_EQ(owner.ended, 1);
    EXPECT_FALSE(preview->IsPlaying());
    EXPECT_EQ(preview->Model().Progress(), 1.0);
    // Processing pending events once more shows that no second end event was queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.ended, 1) << "reported once";
}

TEST_F(PreviewWidget, EndEventIsPostedNotSentAndPauseSendsNone) {
    EventRecorder owner;
    HpglPreview preview;
    // There is no parent here, so SetNotifyTarget alone names the receiver.
    preview.SetNotifyTarget(&owner);
    preview.resize(300, 200);
    ASSERT_TRUE(preview.SetHpgl(kSquare));
    preview.SetAnimationSpeed(100);
    preview.Play();
    preview.AdvanceAnimation();
    preview.Pause();
    // Flushing posted events right after the pause shows that Pause queued no end event.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(owner.ended, 0) << "pausing is no end";
    preview.Play();
    // AdvanceAnimation steps by hand without the timer, and 200 steps exceed the ticks needed at
    // speed 100.
    for (int i = 0; i < 200 && preview.IsPlaying(); ++i) preview.AdvanceAnimation();
    EXPECT_FALSE(preview.IsPlaying());
    EXPECT_EQ(owner.ended, 0) << "posted, like a queued message";
    QCoreApplication::sendPostedEvents(&owner);
    EXPECT_EQ(owner.ended, 1);
    // Play with nothing to draw does nothing.
    preview.SetHpgl("SP0;");
    preview.Play();
    EXPECT_FALSE(preview.IsPlaying());
}

TEST_F(PreviewWidget, AnimationFramesShowTheHeadAndMatchAFreshRender) {
    // Frames built up incrementally must equal a frame drawn from scratch.
    std::string text = "PU0,0;";
    // A 20 × 20 grid of cells, each reached by a travel move and drawn with two cuts, so heads of
    // both kinds show up.
    for (int i = 0; i < 400; ++i) {
        text += "PU" + std::to_string((i % 20) * 50) + "," + std::to_string((i / 20) * 50) + ";";
        text += "PD" + std::to_string((i % 20) * 50 + 40) + "," + std::to_string((i / 20) * 50 + 30) + ";";
        text += "PD" + std::to_string((i % 20) * 50) + "," + std::to_string((i / 20) * 50 + 35) + ";";
    }
    HpglPreview played;
    played.resize(500, 400);
    ASSERT_TRUE(played.SetHpgl(text));
    played.SetAnimationSpeed(60);
    played.Play();
    int ticks = 0;
    bool sawCutHead = false, sawTravelHead = false;
    while (played.IsPlaying()) {
        played.AdvanceAnimation();
        ++ticks;
        const QImage frame = Frame(played);
        if (!played.Model().IsAnimating()) continue;
        // These two colours are the cut and travel heads, checked only while the model is
        // mid-animation.
        if (CountColour(frame, QColor(160, 30, 30)) > 0) sawCutHead = true;
        if (CountColour(frame, QColor(30, 90, 180)) > 0) sawTravelHead = true;
        if (ticks % 5 != 0) continue;
        // Every fifth tick a new widget replays the same number of ticks. Equal progress and
        // identical pixels show that the played frame matches a fresh render.
        HpglPreview fresh;
        fresh.resize(500, 400);
        fresh.SetHpgl(text);
        fresh.SetAnimationSpeed(60);
        fresh.Play();
        for (int t = 0; t < ticks; ++t) fresh.AdvanceAnimation();
        ASSERT_EQ(fresh.Model().Progress(), played.Model().Progress());
        ASSERT_TRUE(Frame(fresh) == frame) << "tick " << ticks;
    }
    EXPECT_TRUE(sawCutHead);
    EXPECT_TRUE(sawTravelHead);
    // Reset shows only the grid and the texts: no cut, no markers.
    played.ResetAnimation();
    const QImage reset = Frame(played);
    EXPECT_EQ(CountColour(reset, QColor(231, 76, 60)), 0);
    EXPECT_EQ(CountColour(reset, QColor(46, 204, 113)), 0);
}

}  // namespace
