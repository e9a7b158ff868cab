// SPDX-License-Identifier: MIT
// Time the window takes to rebuild its texts after a settings change (what a
// user waits for after every click in the tool settings), on a real window
// offscreen. Usage: bench_window_rebuild JOB PLUGIN_CONFIG [REPEAT]
// Prints the fastest and the median rebuild in milliseconds.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "config/settings.h"
#include "config/settings_store.h"
#include "cutjob/cut_job.h"
#include "ui/common/presenter.h"
#include "ui/common/ui_context.h"
#include "ui/window/main_window.h"

namespace {

// Boxes would block an unattended run: each one is printed instead.
class PrintingPresenter final : public cut_ui::IPresenter {
public:
    void ShowMessage(QWidget*, const QString& text, Icon) override {
        std::cerr << "box: " << text.toStdString() << "\n";
    }
    bool AskYesNo(QWidget*, const QString&) override { return false; }
    std::optional<QString> ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: bench_window_rebuild JOB PLUGIN_CONFIG [REPEAT]\n";
        return 2;
    }
    const int repeat = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench-window-rebuild";
    std::filesystem::remove_all(folder);
    cut_core::JsonSettingsStore store(folder);
    cut_core::SetSettingsRoot(cut_core::kOrmelDeskSettingsRoot);
    PrintingPresenter presenter;
    cut_ui::UiContext context;
    context.settings = &store;
    context.pluginConfigPath = argv[2];
    context.presenter = &presenter;

    const cut_core::CutJob job = cut_core::LoadCutJob(argv[1]);
    if (!job.ok) {
        std::cerr << "bench_window_rebuild: " << job.error << "\n";
        return 1;
    }
    cut_ui::MainWindow window(context, job, std::string(), std::string());
    if (!window.Created()) return 1;
    QCoreApplication::processEvents();  // the rebuild that follows creation

    std::vector<double> ms;
    for (int i = 0; i < repeat; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!window.RebuildTexts()) return 1;
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.1f %.1f\n", ms.front(), ms[ms.size() / 2]);
    return 0;
}
