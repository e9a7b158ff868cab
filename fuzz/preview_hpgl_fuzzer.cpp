// SPDX-License-Identifier: MIT
// The reader of cutter texts, on its own and through the preview: fitting,
// grid, hit-testing, the status text and the animation run on what it read.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conversion/pen_moves.h"
#include "ui/preview/preview_model.h"

namespace {

// What the rewriters rely on: each command is a view into the text after the
// one before, holds no separator, and its arguments are its own tail; every
// pair read is finite.
void WalkReader(std::string_view text) {
    const char* after = text.data();
    const char* const end = text.data() + text.size();
    cut_core::CutterCommands commands(text);
    cut_core::CutterCommand c;
    while (commands.Next(c)) {
        if (c.text.empty() || c.text.data() < after || c.text.data() + c.text.size() > end) __builtin_trap();
        if (c.text.find_first_of("; \t\n\r\v\f") != std::string_view::npos) __builtin_trap();
        if (c.kind != cut_core::CutterCommandKind::Other &&
            c.arguments.data() + c.arguments.size() != c.text.data() + c.text.size()) {
            __builtin_trap();
        }
        after = c.text.data() + c.text.size();
        cut_core::CoordinatePairs pairs(c.arguments);
        double x = 0.0, y = 0.0;
        while (pairs.Next(x, y)) {
            if (!std::isfinite(x) || !std::isfinite(y)) __builtin_trap();
        }
    }
    cut_core::CutterStatements statements(text);
    std::string_view statement;
    while (statements.Next(statement)) {
        if (statement.empty() || statement.find(';') != std::string_view::npos) __builtin_trap();
        if (const auto m = cut_core::StatementMove(statement); m && (!std::isfinite(m->x) || !std::isfinite(m->y))) {
            __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    WalkReader(text);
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
