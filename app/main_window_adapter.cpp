// SPDX-License-Identifier: MIT
#include "app/main_window_adapter.h"

#include "ui/window/button_icons.h"
#include "ui/window/main_window.h"

namespace cut_app {
namespace {

// Owns the cut_ui main window and forwards each IToolWindow call to it; Show maps to
// ShowMainWindow.
class MainWindowAdapter final : public IToolWindow {
public:
    explicit MainWindowAdapter(std::unique_ptr<cut_ui::MainWindow> window) : window_(std::move(window)) {}
    void Show() override { window_->ShowMainWindow(); }
    bool ReloadJobFromPath(const std::string& path) override { return window_->ReloadJobFromPath(path); }
    void BringToFront() override { window_->BringToFront(); }
    bool Busy() const override { return window_->Busy(); }

private:
    std::unique_ptr<cut_ui::MainWindow> window_;
};

}  // namespace

// A null window from CreateMainWindow stays null, which RunWindow treats as a window that could
// not be created.
ToolWindowFactory MainWindowFactory() {
    return [](const cut_ui::UiContext& context, const cut_core::CutJob& job, const std::string& deviceText,
              const std::string& previewText) -> std::unique_ptr<IToolWindow> {
        std::unique_ptr<cut_ui::MainWindow> window = cut_ui::CreateMainWindow(context, job, deviceText, previewText);
        if (!window) return nullptr;
        return std::make_unique<MainWindowAdapter>(std::move(window));
    };
}

// Shutdown invokes the releaseWindowResources option only while the application object still
// exists, which is when toolkit icons can be destroyed.
void ReleaseMainWindowResources() { cut_ui::DestroyButtonIcons(); }

}  // namespace cut_app
