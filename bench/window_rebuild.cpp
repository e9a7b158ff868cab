// SPDX-License-Identifier: MIT
// What a user of the window waits for on a large job, on a real window
// offscreen: the conversion after a settings change (which runs beside the
// event loop), a switch of the sidebar's tab, how soon the window paints
// again after a change, and the longest the event loop ever stalled
// meanwhile (a 5 ms timer records its own lateness).
// Usage: bench_window_rebuild JOB PLUGIN_CONFIG [REPEAT]
// Prints one "name fastest median worst" line a measure, in milliseconds.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_store.h"
#include "cutjob/cut_job.h"
#include "ui/common/presenter.h"
#include "ui/common/ui_context.h"
#include "ui/panels/sidebar_panel.h"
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

void Report(const char* name, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-22s %8.1f %8.1f %8.1f\n", name, ms.front(), ms[ms.size() / 2], ms.back());
}

// Runs the event loop until the window shows the conversion it asked for.
void WaitForRebuild(const cut_ui::MainWindow& window) {
    while (window.RebuildPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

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
    window.show();
    QCoreApplication::processEvents();
    WaitForRebuild(window);  // the conversion that follows creation

    // The event loop's lateness, for the whole run.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.elapsed();
    double worstStall = 0.0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstStall = std::max(worstStall, static_cast<double>(now - lastTick));
        lastTick = now;
    });
    ticker.start(5);

    auto* modes = qobject_cast<QComboBox*>(window.Control(cut_ui::kIdCutMode));
    std::vector<double> rebuild, backToLoop, tabs;
    for (int i = 0; i < repeat; ++i) {
        // A settings change: the cut mode, as the list changes it.
        QElapsedTimer t;
        t.start();
        modes->setCurrentIndex(modes->currentIndex() == 0 ? 1 : 0);
        // The event loop's next turn is when the window can paint again.
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        while (!turned) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        backToLoop.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        WaitForRebuild(window);
        rebuild.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

        for (int tab : {cut_ui::SidebarPanel::kToolSettingsTab, cut_ui::SidebarPanel::kCutByColorTab,
                        cut_ui::SidebarPanel::kProductionTab, cut_ui::SidebarPanel::kConnectionTab}) {
            QElapsedTimer s;
            s.start();
            window.Sidebar()->SelectTab(tab);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            tabs.push_back(static_cast<double>(s.nsecsElapsed()) / 1e6);
            if (window.RebuildPending()) std::cerr << "bench_window_rebuild: a tab switch converted\n";
        }
    }
    ticker.stop();
    std::printf("%-22s %8s %8s %8s\n", "ms", "fastest", "median", "worst");
    Report("conversion", rebuild);
    Report("change_to_event_loop", backToLoop);
    Report("tab_switch", tabs);
    Report("event_loop_stall", {worstStall});
    return 0;
}
