// SPDX-License-Identifier: MIT
// The preview's reader of cutter text, and the maths that run on what it
// read: fitting, grid, hit-testing, the status text and the animation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/preview/preview_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    cut_ui::HpglPreviewModel model;
    model.SetClientSize(800, 600);
    const bool any = model.SetHpgl(text);
    model.Resize(640, 480);
    model.FitToWindow();
    (void)model.Grid();
    (void)model.StatusText();
    model.SetUnits("in");
    (void)model.StatusText();
    if (!any) return 0;
    model.Wheel(320, 240, 120);
    model.Wheel(10, 10, -360);
    model.MousePress(100, 100);
    model.MouseMove(140, 90);
    model.MouseRelease(140, 90);
    model.MousePress(320, 240);
    model.MouseRelease(320, 240);
    (void)model.HitTest(model.MinX(), model.MinY());
    if (!model.SubPaths().empty()) model.SelectSubPath(static_cast<int>(model.SubPaths().size()) - 1);
    (void)model.StatusText();
    (void)model.Grid();
    model.SetAnimationSpeed(100);
    if (model.Play()) {
        for (int i = 0; i < 8 && !model.Tick(); ++i) {
            (void)model.DrawExtent();
            (void)model.Head();
        }
    }
    return 0;
}
