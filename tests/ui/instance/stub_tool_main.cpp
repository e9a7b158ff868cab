// SPDX-License-Identifier: MIT
// ormelcut-tool's start-up and shell with a stand-in window, so the
// single-instance tests run real processes whatever state the window is in.
// The stand-in logs what happens to it in tool.log; a job named "quit-N"
// ends the event loop with exit code N. It is cutting while a file named
// "cutting" lies in its working folder.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "app/interactive_shell.h"
#include "app/startup.h"
#include "conversion/drawing_job.h"
#include "cutjob/cut_job.h"
#include "log/logger.h"

namespace {

class StubWindow final : public cut_app::IToolWindow {
public:
    void Show() override {
        widget_.show();
        cut_core::AppendToolLog("StubWindow: shown, scale " + std::to_string(widget_.devicePixelRatioF()));
    }
    bool ReloadJobFromPath(const std::string& path) override {
        const std::string name = std::filesystem::path(path).filename().string();
        if (name.rfind("quit-", 0) == 0) {
            const int code = std::stoi(name.substr(5));
            QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
            return true;
        }
        const cut_core::CutJob job = cut_core::LoadJobFromFile(path);
        if (!job.ok) {
            cut_core::AppendToolLog("ReloadJobFromPath failed: " + job.error);
            return false;
        }
        cut_core::AppendToolLog("StubWindow: loaded " + path);
        return true;
    }
    bool Busy() const override { return std::filesystem::exists("cutting"); }
    void BringToFront() override {
        widget_.raise();
        widget_.activateWindow();
        cut_core::AppendToolLog("StubWindow: brought to front");
    }

private:
    QWidget widget_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    cut_app::ShellOptions options;
    options.argc = argc;
    options.argv = argv;
    options.makeWindow = [](const cut_ui::UiContext&, const cut_core::CutJob&, const std::string&,
                            const std::string&) -> std::unique_ptr<cut_app::IToolWindow> {
        return std::make_unique<StubWindow>();
    };
    cut_app::QtInteractiveShell shell(std::move(options));
    cut_app::ToolEnvironment env;
    env.shell = &shell;
    return cut_app::RunTool(args, env);
}
