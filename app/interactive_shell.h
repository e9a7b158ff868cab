// SPDX-License-Identifier: MIT
// The windowed half of start-up on Qt: the single-instance lock and the
// hand-over, the display check and --ui-dpi, message boxes and the window.
//
// Environment variables read here (automation and tests only):
//   ORMELCUT_MESSAGES=stderr      message boxes are written to stderr as
//                                 "ormelcut-tool: <text>" instead of shown,
//                                 so a scripted run never waits on a box.
//   ORMELCUT_HANDOVER_WAIT_MS=N   how long a second start keeps trying to
//                                 reach a first start that holds the lock
//                                 but is not listening yet (default 5000,
//                                 at most 60000).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "app/display_check.h"
#include "app/startup.h"
#include "ui/common/ui_context.h"

class QApplication;

namespace cut_ui {
class IPresenter;
class SingleInstance;
}  // namespace cut_ui

namespace cut_app {

inline constexpr const char* kMessagesVariable = "ORMELCUT_MESSAGES";
inline constexpr const char* kHandoverWaitVariable = "ORMELCUT_HANDOVER_WAIT_MS";

// The main window as the shell drives it.
class IToolWindow {
public:
    virtual ~IToolWindow() = default;
    virtual void Show() = 0;
    // A handed-over job; false refuses it.
    virtual bool ReloadJobFromPath(const std::string& path) = 0;
    virtual void BringToFront() = 0;
    // True while it cannot take a job (cutting): a second start is told so.
    virtual bool Busy() const { return false; }
};

using ToolWindowFactory = std::function<std::unique_ptr<IToolWindow>(
    const cut_ui::UiContext& context, const cut_core::CutJob& job, const std::string& deviceText,
    const std::string& previewText)>;

struct ShellOptions {
    // The process arguments for QApplication; they must outlive the shell.
    int argc = 0;
    char** argv = nullptr;
    // Makes the window; null or a null window counts as "could not be created".
    ToolWindowFactory makeWindow;
    // Runs on every exit path after the window (cached icons).
    std::function<void()> releaseWindowResources;
    std::string pluginConfigPath;
    // Null: the user's default store.
    cut_core::ISettingsStore* settings = nullptr;
    // Null: the process environment.
    EnvLookup env;
    // Null: std::cerr.
    std::ostream* err = nullptr;
};

class QtInteractiveShell final : public IInteractiveShell {
public:
    explicit QtInteractiveShell(ShellOptions options);
    ~QtInteractiveShell() override;

    Instance AcquireInstance() override;
    int ForwardJob(const std::string& jobPath) override;
    bool PrepareUi(std::int32_t requestedDpi) override;
    void ShowError(const std::string& text) override;
    std::optional<int> RunWindow(const cut_core::CutJob& job, const std::string& deviceText,
                                 const std::string& previewText) override;
    void Shutdown() override;

private:
    const char* Env(const char* name) const;
    bool EnsureApplication();

    ShellOptions options_;
    int argc_ = 0;
    std::filesystem::path runtimeFolder_;
    std::unique_ptr<cut_ui::SingleInstance> instance_;
    std::unique_ptr<cut_ui::IPresenter> stderrPresenter_;
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<IToolWindow> window_;
    bool displayChecked_ = false;
    DisplayHold displayHold_;  // the check's X connection until the toolkit has its own
    std::string displayProblem_;
};

// The --ui-dpi value as a scale factor: dpi / 96 for 72...480, else none
// (the screen's own).
std::optional<double> UiScaleForDpi(std::int32_t dpi);

}  // namespace cut_app
