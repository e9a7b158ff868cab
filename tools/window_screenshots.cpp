// SPDX-License-Identifier: MIT
// window-screenshots: opens the main window on a cut job in a sandbox (temp
// settings, temp logs, no dialogs), plays the preview animation to half way
// and saves a PNG of the window.
//   window-screenshots --job JOB --plugin-config FILE --lang en|zh|pt --out FILE.png
//                      [--size WxH|min] [--tab 0|1|2|3] [--svg DRAWING]
//                      [--cut sent|cancelled|failed]
// --svg opens an SVG drawing's job instead of the cut job.
// --cut cuts the job first, to a cutter of its own on 127.0.0.1 that takes
// all of it, is cancelled part-way, or drops the connection at once; the
// picture shows how the window reports that. Without it nothing is cut.
// --size min shoots the window at its minimum size (it cannot be smaller).
// The scale comes from the environment (QT_SCALE_FACTOR), as --ui-dpi sets it.
#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>

#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <map>
#include <string>

#include "config/settings.h"
#include "config/settings_store.h"
#include "conversion/drawing_job.h"
#include "cutjob/cut_job.h"
#include "log/logger.h"
#include "production/production_settings.h"
#include "ui/common/presenter.h"
#include "ui/common/ui_context.h"
#include "ui/panels/sidebar_panel.h"
#include "ui/preview/preview_widget.h"
#include "ui/texts.h"
#include "ui/window/main_window.h"

namespace {

// Boxes are printed instead of shown, so the run never waits for a click.
class PrintingPresenter : public cut_ui::IPresenter {
public:
    void ShowMessage(QWidget*, const QString& text, Icon) override {
        std::fprintf(stderr, "window-screenshots: box: %s\n", text.toUtf8().constData());
    }
    bool AskYesNo(QWidget*, const QString&) override { return true; }
    std::optional<QString> ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

void Pump() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Runs the event loop until `done` holds; false after 20 s.
template <class Done>
bool PumpUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A cutter on 127.0.0.1: reads everything, or resets each connection at its
// first bytes, as a cutter that restarts does.
class LocalCutter {
public:
    explicit LocalCutter(bool drops) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this, drops] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, [socket, drops] {
                    socket->readAll();
                    if (!drops) return;
                    const linger none{1, 0};  // no lingering: the close is a reset
                    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &none, sizeof none);
                    socket->abort();
                });
            }
        });
    }
    std::uint16_t Port() const { return server_.serverPort(); }

private:
    QTcpServer server_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* need : {"--job", "--plugin-config", "--out"}) {
        if (!args.count(need)) {
            std::fprintf(stderr, "usage: window-screenshots --job JOB --plugin-config FILE --lang en|zh|pt --out FILE.png "
                                 "[--size WxH|min] [--tab N]\n");
            return 2;
        }
    }
    int width = 1280, height = 720;
    const bool minimum = args.count("--size") && args["--size"] == "min";
    if (args.count("--size") && !minimum) std::sscanf(args["--size"].c_str(), "%dx%d", &width, &height);

    QTemporaryDir sandbox;
    if (!sandbox.isValid()) return 1;
    const std::filesystem::path root = sandbox.path().toStdString();
    cut_core::SetToolTempRoot(root);
    cut_core::JsonSettingsStore store(root / "settings");
    PrintingPresenter presenter;

    cut_ui::UiContext context;
    context.settings = &store;
    context.pluginConfigPath = args["--plugin-config"];
    context.presenter = &presenter;
    context.deviceRoots.sysRoot = root / "sys";
    context.deviceRoots.devRoot = root / "dev";
    context.sendOptions.usbRoots = context.deviceRoots;
    const std::string cut = args.count("--cut") ? args["--cut"] : "";
    if (!cut.empty() && cut != "sent" && cut != "cancelled" && cut != "failed") {
        std::fprintf(stderr, "window-screenshots: --cut takes sent, cancelled or failed\n");
        return 2;
    }
    std::unique_ptr<LocalCutter> cutter;
    if (!cut.empty()) {
        cutter = std::make_unique<LocalCutter>(cut == "failed");
        cut_core::ConnectionSettings connection;
        connection.portType = 2;
        connection.tcpHost = "127.0.0.1";
        connection.tcpPort = cutter->Port();
        cut_core::SaveConnectionSettingsToRegistry(store, connection);
        // A send to be cancelled waits after its first packet. (For one the
        // cutter cuts off, give a configuration of small, paced packets: a
        // job in one packet is all delivered before the reset.)
        context.sendOptions.channelTiming.defaultInterPacketMs = cut == "cancelled" ? 600000 : 0;
    }
    if (args.count("--tab")) {
        const int tab = std::stoi(args["--tab"]);
        cut_core::SaveActiveTab(store, tab);
        cut_core::production::SaveProductionTabShown(store, tab == cut_ui::SidebarPanel::kProductionTab);
    }

    const cut_core::CutJob job =
        args.count("--svg") ? cut_core::LoadJobFromSvg(args["--svg"]) : cut_core::LoadCutJob(args["--job"]);
    if (!job.ok) {
        std::fprintf(stderr, "window-screenshots: %s\n", job.error.c_str());
        return 1;
    }
    const std::string lang = args.count("--lang") ? args["--lang"] : "en";
    cut_core::SetCurrentLanguage(lang == "zh"   ? cut_core::Language::Chinese
                                 : lang == "pt" ? cut_core::Language::Portuguese
                                                : cut_core::Language::English);

    auto window = cut_ui::CreateMainWindow(context, job, "", "");
    if (!window) return 1;
    // Asked for less than it allows, the window stops at its minimum size.
    if (minimum) window->resize(1, 1);
    else window->resize(width, height);
    window->ShowMainWindow();
    Pump();
    PumpUntil([&] { return !window->RebuildPending(); });
    if (!cut.empty()) {
        window->StartCut();
        if (cut == "cancelled") {
            PumpUntil([&] { return window->Sidebar()->StatusBar()->text().contains(QLatin1Char('%')); });
            window->CancelSend();
        }
        if (!PumpUntil([&] { return !window->IsCutting(); })) {
            std::fprintf(stderr, "window-screenshots: the cut did not end\n");
            return 1;
        }
        Pump();
        std::printf("status bar: %s\n", window->Sidebar()->StatusBar()->text().toUtf8().constData());
    }

    // Half of the cutting order drawn, then held still for the picture.
    cut_ui::HpglPreview* preview = window->Preview();
    preview->FitToWindow();
    preview->Play();
    for (int tick = 0; tick < 100000 && preview->Model().Progress() < 0.5; ++tick) preview->AdvanceAnimation();
    preview->Pause();
    Pump();

    const QImage image = window->grab().toImage();
    if (!image.save(QString::fromStdString(args["--out"]))) {
        std::fprintf(stderr, "window-screenshots: cannot write %s\n", args["--out"].c_str());
        return 1;
    }
    std::printf("%s %dx%d (minimum %dx%d)\n", args["--out"].c_str(), window->width(), window->height(),
                window->minimumWidth(), window->minimumHeight());
    window.reset();
    return 0;
}
