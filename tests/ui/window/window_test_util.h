// SPDX-License-Identifier: MIT
// A main window in a sandbox: temp settings store, temp plugin configuration,
// temp tool folder and a presenter that records every box and answers it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_store.h"
#include "cutjob/cut_job.h"
#include "log/logger.h"
#include "ui/common/presenter.h"
#include "ui/common/ui_context.h"
#include "ui/texts.h"
#include "ui/window/main_window.h"

namespace window_test {

class RecordingPresenter : public cut_ui::IPresenter {
public:
    struct Box {
        QString text;
        Icon icon;
    };
    void ShowMessage(QWidget*, const QString& text, Icon icon) override { boxes.push_back({text, icon}); }
    bool AskYesNo(QWidget*, const QString& text) override {
        questions.push_back(text);
        return answerYes;
    }
    std::optional<QString> ChooseSaveFile(QWidget*, const QString& fileName, const QString& filter,
                                          const QString& suffix) override {
        saveRequests.push_back(fileName + "|" + filter + "|" + suffix);
        return savePath;
    }
    // Names typed into a text question, one per question; nothing left: cancel.
    std::optional<QString> AskText(QWidget*, const QString& prompt, const QString& initial) override {
        textQuestions.push_back(prompt + "|" + initial);
        if (textAnswers.empty()) return std::nullopt;
        QString answer = textAnswers.front();
        textAnswers.erase(textAnswers.begin());
        return answer;
    }
    std::optional<QString> ChooseOpenFile(QWidget*, const QString& title, const QString& filter) override {
        openRequests.push_back(title + "|" + filter);
        return openPath;
    }
    std::vector<QString> BoxTexts() const {
        std::vector<QString> out;
        for (const auto& b : boxes) out.push_back(b.text);
        return out;
    }

    std::vector<Box> boxes;
    std::vector<QString> questions;
    std::vector<QString> saveRequests;
    std::vector<QString> textQuestions;
    std::vector<QString> textAnswers;
    bool answerYes = false;
    std::optional<QString> savePath;
    std::vector<QString> openRequests;
    std::optional<QString> openPath;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A plugin configuration of the given family that offers TCP without pacing
// of its own (the tests set the pacing through the channel timing).
inline std::string PluginConfigText(const std::string& client) {
    return R"({
  "clientname": ")" + client + R"(",
  "communication": {
    "comPort": { "portName": "COM1", "baudRate": 9600 },
    "tcpIp": { "ipHost": "127.0.0.1", "port": 9100 }
  },
  "controlCmdSet": { "scancutSet": { "cmd": "SC{XLENGTH},{YLENGTH};", "premoveCmd": "PA{OFFSETX},{OFFSETY};" } },
  "toolSet": {
    "toolcarrier1": { "default": true, "cmd": "SP1", "speed": "VS30;", "pressure": "FS120;",
                      "compensation": { "offcenter": "0.525", "overcut": "0.525", "slop": "1.0" } },
    "toolcarrier2": { "default": false, "cmd": "SP2", "speed": "VS20;", "pressure": "FS200;",
                      "compensation": { "offcenter": "0.25", "overcut": "0.3", "slop": "0.5" } }
  }
})";
}

inline std::string JobText(const std::string& documentName, const std::string& extra = "",
                           const std::string& language = "en") {
    return R"({
  "schema": "ormelcut.cutjob.v1",
  "documentName": ")" + documentName + R"(",
  "unit": "mm",
  "language": ")" + language + R"(",)" + extra + R"(
  "paths": [
    { "id": "a", "d": "M0 0 L40 0 L40 40 L0 40 Z", "strokeColor": "#ff0000" },
    { "id": "b", "d": "M50 0 L90 0 L90 30 L50 30 Z", "strokeColor": "#0000ff" },
    { "id": "c", "d": "M100 0 L140 0 L120 35 Z", "strokeColor": "#ff0000" }
  ]
})";
}

// Extra job fields of a two-segment scan-and-cut job over JobText's paths.
inline constexpr const char* kScanAndCutFields = R"(
  "mode": "ScanAndCut",
  "scanArea": { "left": 0, "top": 0, "right": 150, "bottom": 60, "segments": 2 },
  "pagePaths": [
    { "id": "a", "d": "M10 5 L50 5 L50 45 L10 45 Z" },
    { "id": "b", "d": "M60 5 L100 5 L100 35 L60 35 Z" }
  ],)";

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ormel-window-XXXXXX";
        dir_ = mkdtemp(tmpl);
        std::filesystem::create_directories(dir_ / "settings");
        std::filesystem::create_directories(dir_ / "sys");
        std::filesystem::create_directories(dir_ / "dev");
        cut_core::SetToolTempRoot(dir_);
        cut_core::SetCurrentLanguage(cut_core::Language::English);
        store_ = std::make_unique<cut_core::JsonSettingsStore>(dir_ / "settings");
        UsePluginConfig("brevan");
        context_.settings = store_.get();
        context_.pluginConfigPath = (dir_ / "plugin_config.json").string();
        context_.presenter = &presenter_;
        context_.deviceRoots.sysRoot = dir_ / "sys";
        context_.deviceRoots.devRoot = dir_ / "dev";
        context_.iconSearchDir = dir_;
        auto& o = context_.sendOptions;
        o.usbRoots = context_.deviceRoots;
        o.channelTiming.defaultInterPacketMs = 0;
        o.channelTiming.waitSliceMs = 20;
        o.channelTiming.disconnectWaitMs = 200;
        o.channelTiming.drainPauseMs = 0;
        o.scanCutPauseMs = 10;
        o.cancelWaitMs = 10000;
    }
    void TearDown() override {
        window_.reset();
        QCoreApplication::sendPostedEvents();
        cut_core::SetToolTempRoot({});
        cut_core::SetCurrentLanguage(cut_core::Language::English);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    void UsePluginConfig(const std::string& client) { Write("plugin_config.json", PluginConfigText(client)); }

    // The stored connection: TCP to a loopback cutter, whatever the family's default.
    void UseTcp(std::uint16_t port) {
        cut_core::ConnectionSettings s;
        s.portType = 2;
        s.tcpHost = "127.0.0.1";
        s.tcpPort = port;
        ASSERT_TRUE(cut_core::SaveConnectionSettingsToRegistry(*store_, s));
    }

    std::string Write(const std::string& name, const std::string& text) {
        const auto p = dir_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    cut_core::CutJob LoadJob(const std::string& text, const std::string& name = "job.cutjob.json") {
        cut_core::CutJob job = cut_core::LoadCutJob(Write(name, text));
        EXPECT_TRUE(job.ok) << job.error;
        return job;
    }

    // Creates the window for `job` and lets it handle what it posted to
    // itself (the sidebar's first settings event, the preview load).
    cut_ui::MainWindow& Open(const cut_core::CutJob& job) {
        // The last window stores its settings when it goes: before the next one reads them.
        window_.reset();
        window_ = cut_ui::CreateMainWindow(context_, job, "", "");
        EXPECT_NE(window_, nullptr);
        Pump();
        return *window_;
    }

    // Lets the window handle what it posted to itself, and waits for the
    // conversion that asked for (it runs beside the event loop).
    void Pump() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (window_) {
            EXPECT_TRUE(PumpUntil([this] { return !window_->RebuildPending(); })) << "conversion never ended";
        }
    }

    // Runs the event loop until `done` holds; false after 20 s (a broken build).
    static bool PumpUntil(const std::function<bool()>& done) {
        QDeadlineTimer deadline(20000);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    std::string ToolLog() const { return ReadFile(std::filesystem::path(cut_core::GetToolTempFolder()) / "tool.log"); }

    template <class T = QWidget>
    T* Control(int id) const {
        return qobject_cast<T*>(window_->Control(id));
    }

    std::filesystem::path dir_;
    std::unique_ptr<cut_core::JsonSettingsStore> store_;
    RecordingPresenter presenter_;
    cut_ui::UiContext context_;
    std::unique_ptr<cut_ui::MainWindow> window_;
};

}  // namespace window_test
