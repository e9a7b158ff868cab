// SPDX-License-Identifier: MIT
#include "app/interactive_shell.h"

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "config/settings_store.h"
#include "log/logger.h"
#include "ui/common/presenter.h"
#include "ui/instance/single_instance.h"
#include "ui/texts.h"

namespace cut_app {
namespace {

// Appended directly after the display problem text in PrepareUi, so it begins with "; " to
// continue that line and ends it with the newline.
constexpr const char* kDisplayAdvice =
    "; run it in a desktop session, set QT_QPA_PLATFORM (for example offscreen), or convert without a window "
    "with --export-plt <output.plt>\n";

// Scripted runs: every box becomes a line on stderr, every question a No.
class StderrPresenter final : public cut_ui::IPresenter {
public:
    // Keeps only a reference: the stream, either options_.err or std::cerr, must outlive the
    // presenter.
    explicit StderrPresenter(std::ostream& err) : err_(err) {}
    void ShowMessage(QWidget*, const QString& text, Icon) override {
        err_ << "ormelcut-tool: " << text.toStdString() << "\n" << std::flush;
    }
    // Always false, so a scripted run never blocks on a question and takes each question's No
    // branch; the question still appears on stderr.
    bool AskYesNo(QWidget*, const QString& text) override {
        err_ << "ormelcut-tool: " << text.toStdString() << " (answered No)\n" << std::flush;
        return false;
    }
    // Always empty, the same result as a cancelled save dialog.
    std::optional<QString> ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }

private:
    std::ostream& err_;
};

// The whole text must be a non-negative decimal. "1500" gives 1500 ms and "90000" is capped at
// 60000. "12ms" (trailing characters), "-1" and a value too large for long long all keep 5000, as
// do null and empty.
std::chrono::milliseconds HandoverWait(const char* text) {
    constexpr long long kDefault = 5000;
    constexpr long long kMax = 60000;
    long long ms = kDefault;
    if (text && *text) {
        long long v = 0;
        const char* end = text + std::char_traits<char>::length(text);
        const auto r = std::from_chars(text, end, v);
        if (r.ec == std::errc() && r.ptr == end && v >= 0) ms = v < kMax ? v : kMax;
    }
    return std::chrono::milliseconds(ms);
}

}  // namespace

// 96 DPI is scale 1.0, so 144 gives 1.5, 72 gives 0.75 and 480 gives 5.0. 71, 481 and 0 give no
// value, and the screen's own factor stays.
std::optional<double> UiScaleForDpi(std::int32_t dpi) {
    if (dpi < 72 || dpi > 480) return std::nullopt;
    return static_cast<double>(dpi) / 96.0;
}

// QApplication takes argc by reference and keeps it, so the count is copied into argc_, which
// lives as long as the shell. The stderr presenter is made only when the variable is exactly
// "stderr"; unset or any other value leaves boxes on.
QtInteractiveShell::QtInteractiveShell(ShellOptions options) : options_(std::move(options)), argc_(options_.argc) {
    if (std::string_view(Env(kMessagesVariable) ? Env(kMessagesVariable) : "") == "stderr")
        stderrPresenter_ = std::make_unique<StderrPresenter>(options_.err ? *options_.err : std::cerr);
}

// RunTool's ShellGuard may already have called Shutdown. This call also covers shells that never
// reached it, and by then window_ and app_ are already null.
QtInteractiveShell::~QtInteractiveShell() { Shutdown(); }

// The injected lookup when one is given, so tests see their own environment; otherwise the process
// environment.
const char* QtInteractiveShell::Env(const char* name) const {
    return options_.env ? options_.env(name) : std::getenv(name);
}

// The runtime folder is chosen per effective user. A finder error, or else a problem with the
// socket path inside the found folder, makes the lock unavailable. That problem is written to the
// tool log and to stderr.
IInteractiveShell::Instance QtInteractiveShell::AcquireInstance() {
    std::ostream& err = options_.err ? *options_.err : std::cerr;
    const cut_ui::RuntimeFolder found =
        cut_ui::FindRuntimeFolder([this](const char* n) { return Env(n); }, ::geteuid());
    std::string problem = found.error;
    if (problem.empty()) problem = cut_ui::SocketPathProblem(found.folder);
    if (!problem.empty()) {
        const std::string line = "SingleInstance: no private runtime folder: " + problem;
        cut_core::AppendToolLog(line);
        err << "ormelcut-tool: " << line << "\n";
        return Instance::Unavailable;
    }
    // Kept for ForwardJob, which runs only after this returned OtherRunning.
    runtimeFolder_ = found.folder;
    instance_ = std::make_unique<cut_ui::SingleInstance>(runtimeFolder_, ::geteuid());
    if (instance_->Acquire()) return Instance::Acquired;
    return Instance::OtherRunning;
}

int QtInteractiveShell::ForwardJob(const std::string& jobPath) {
    cut_ui::HandoverRequest request;
    request.jobPath = jobPath;
    std::error_code ec;
    // With the error_code overload a failing current_path returns an empty path, so the working
    // folder is sent empty rather than throwing.
    request.workingFolder = std::filesystem::current_path(ec).string();
    cut_ui::ForwardOptions forward;
    forward.findWait = HandoverWait(Env(kHandoverWaitVariable));
    const std::filesystem::path folder = runtimeFolder_;
    // The lambda captures its own copy of the folder, so the callback does not depend on the
    // shell's member.
    forward.holderAlive = [folder] { return cut_ui::LockHolderAlive(folder); };
    // Stays NotFound if the forwarding call does not set it.
    cut_ui::ForwardOutcome outcome = cut_ui::ForwardOutcome::NotFound;
    const bool handed = cut_ui::ForwardToRunningInstance(runtimeFolder_, request, forward, &outcome);
    if (outcome == cut_ui::ForwardOutcome::Busy) {
        // The job goes nowhere: the user (or the program that started this
        // one) must hear it, and the exit code says it failed.
        cut_core::SettleLanguage();
        // The localized text with %1 replaced by the job path, e.g. "/tmp/a.json".
        const QString text = QString::fromStdString(cut_core::Text(cut_core::ExtraText::HandoverBusy))
                                 .replace(QLatin1String("%1"), QString::fromStdString(jobPath));
        std::ostream& err = options_.err ? *options_.err : std::cerr;
        err << "ormelcut-tool: " << text.toStdString() << "\n" << std::flush;
        // Started from a desktop program, nobody reads stderr: a box too.
        if (!stderrPresenter_ && !::isatty(STDERR_FILENO) && EnsureApplication())
            cut_ui::DefaultPresenter().ShowMessage(nullptr, text, cut_ui::IPresenter::Icon::Warning);
        return kExitFailure;
    }
    // Any outcome other than Busy is judged by whether the job was handed over.
    return handed ? kExitOk : kExitFailure;
}

// Runs the display check at most once and caches its verdict. After a failed check every later
// call returns false without checking again, and no QApplication is created.
bool QtInteractiveShell::EnsureApplication() {
    if (app_) return true;
    if (!displayChecked_) {
        displayProblem_ = DisplayProblem([this](const char* n) { return Env(n); }, &displayHold_);
        displayChecked_ = true;
    }
    if (!displayProblem_.empty()) return false;
    app_ = std::make_unique<QApplication>(argc_, options_.argv);
    // The toolkit has its own connection now; the check's may go.
    displayHold_.Release();
    return true;
}

bool QtInteractiveShell::PrepareUi(std::int32_t requestedDpi) {
    // Both variables are read only when the application is created. If ShowError or ForwardJob
    // already made app_, the requested DPI is ignored. For --ui-dpi 120 this sets QT_SCALE_FACTOR
    // to "1.25"; 17 significant digits keep the full double.
    if (const std::optional<double> scale = UiScaleForDpi(requestedDpi); scale && !app_) {
        // The requested DPI replaces the screen's own factor; both are read
        // when the application starts.
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        qputenv("QT_SCALE_FACTOR", QByteArray::number(*scale, 'g', 17));
    }
    // PassThrough keeps fractional factors such as 1.25 unrounded; Qt needs this set before the
    // application object exists.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    if (EnsureApplication()) return true;
    std::ostream& err = options_.err ? *options_.err : std::cerr;
    // The reason and kDisplayAdvice form one stderr line.
    err << "ormelcut-tool: no usable display: " << displayProblem_ << kDisplayAdvice;
    return false;
}

// Order: the stderr presenter when scripted, else a box, else stderr when no display can be
// opened.
void QtInteractiveShell::ShowError(const std::string& text) {
    const QString message = QString::fromStdString(text);
    if (stderrPresenter_) {
        stderrPresenter_->ShowMessage(nullptr, message, cut_ui::IPresenter::Icon::Error);
        return;
    }
    if (!EnsureApplication()) {
        // No display to show it on: the text still reaches the user.
        std::ostream& err = options_.err ? *options_.err : std::cerr;
        err << "ormelcut-tool: " << text << "\n";
        return;
    }
    cut_ui::DefaultPresenter().ShowMessage(nullptr, message, cut_ui::IPresenter::Icon::Error);
}

std::optional<int> QtInteractiveShell::RunWindow(const cut_core::CutJob& job, const std::string& deviceText,
                                                 const std::string& previewText) {
    // Each nullopt return leads RunTool to report WindowFailed: no application, no factory, or a
    // factory that returned no window.
    if (!app_ || !options_.makeWindow) return std::nullopt;
    cut_ui::UiContext context;
    context.settings = options_.settings ? options_.settings : &cut_core::DefaultSettingsStore();
    context.pluginConfigPath = options_.pluginConfigPath;
    // Null unless ORMELCUT_MESSAGES=stderr made the stderr presenter.
    context.presenter = stderrPresenter_.get();
    window_ = options_.makeWindow(context, job, deviceText, previewText);
    if (!window_) return std::nullopt;

    // Hand-overs are accepted only while this process holds the lock. The callbacks keep a raw
    // pointer to the window, which Shutdown stops using before it destroys the window.
    if (instance_ && instance_->Held()) {
        std::string error;
        IToolWindow* window = window_.get();
        const bool listening = instance_->Listen(
            [window](const std::string& path) { return window->ReloadJobFromPath(path); },
            // X11 lets only the window's own process raise it.
            [window] { window->BringToFront(); }, &error);
        // A failed listen is only logged; the window still runs.
        if (!listening) cut_core::LogWarn("SingleInstance: cannot accept hand-overs: %s", error.c_str());
        instance_->SetBusyCheck([window] { return window->Busy(); });
    }
    window_->Show();
    // Blocks in the event loop; its return value becomes the process exit code.
    return app_->exec();
}

// The order matters. Listening stops first, because the hand-over callbacks point into the window.
// The window goes next, and the cached resources are dropped while app_ still exists. The
// application goes after that, and the lock is released last.
void QtInteractiveShell::Shutdown() {
    if (instance_) instance_->StopListening();
    window_.reset();
    // The icons are toolkit objects: dropped while the application still exists.
    if (app_ && options_.releaseWindowResources) options_.releaseWindowResources();
    app_.reset();
    if (instance_) instance_->Release();
}

}  // namespace cut_app
