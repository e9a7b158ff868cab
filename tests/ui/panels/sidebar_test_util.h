// SPDX-License-Identifier: MIT
// Shared pieces of the sidebar, connection and tool settings panel tests: a
// temp settings store, a fake device tree and a recorder of posted events.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/plugin_config.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "ui/common/ui_context.h"
#include "ui/texts.h"

namespace cut_ui::panel_test {

namespace fs = std::filesystem;

// Records the custom event types posted to it, in order.
class EventRecorder : public QObject {
public:
    std::vector<int> types;
    std::vector<int> Drain() {
        QCoreApplication::sendPostedEvents(this);
        std::vector<int> out;
        out.swap(types);
        return out;
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() >= QEvent::User) types.push_back(static_cast<int>(e->type()));
        return QObject::event(e);
    }
};

// A temp folder holding the settings store, a plugin configuration and a fake
// sysfs/dev tree; removed at the end of the test.
class PanelEnvironment {
public:
    PanelEnvironment() {
        char tmpl[] = "/tmp/ormel-panels-XXXXXX";
        root_ = mkdtemp(tmpl);
        store = std::make_unique<cut_core::JsonSettingsStore>(root_ / "settings");
        context.settings = store.get();
        context.deviceRoots.sysRoot = root_ / "sys";
        context.deviceRoots.devRoot = root_ / "dev";
        fs::create_directories(context.deviceRoots.sysRoot / "class" / "usbmisc");
        fs::create_directories(context.deviceRoots.sysRoot / "class" / "tty");
        fs::create_directories(context.deviceRoots.devRoot / "usb");
        cut_core::SetSettingsRoot(cut_core::kOrmelDeskSettingsRoot);
        cut_core::SetCurrentLanguage(cut_core::Language::English);
    }
    ~PanelEnvironment() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // plugin_config.json with `text`; the sidebar reads it through the context.
    cut_core::PluginConfig Config(const std::string& text) {
        const fs::path path = root_ / "plugin_config.json";
        std::ofstream(path, std::ios::binary) << text;
        context.pluginConfigPath = path.string();
        return cut_core::ParsePluginConfigText(text, path.string());
    }

    // A usblp printer lpN with the given sysfs IDs.
    void AddPrinter(int n, const std::string& vid, const std::string& pid, const std::string& rev) {
        const fs::path sys = context.deviceRoots.sysRoot;
        const fs::path device = sys / "devices" / "pci0000:00" / "usb1" / ("1-" + std::to_string(n + 1));
        const fs::path iface = device / ("1-" + std::to_string(n + 1) + ":1.0");
        fs::create_directories(iface);
        std::ofstream(device / "idVendor") << vid << "\n";
        std::ofstream(device / "idProduct") << pid << "\n";
        std::ofstream(device / "bcdDevice") << rev << "\n";
        const fs::path cls = sys / "class" / "usbmisc" / ("lp" + std::to_string(n));
        fs::create_directories(cls);
        fs::create_directory_symlink(iface, cls / "device");
        std::ofstream(context.deviceRoots.devRoot / "usb" / ("lp" + std::to_string(n))) << "";
    }

    // A serial port backed by a device.
    void AddSerialPort(const std::string& name) {
        const fs::path sys = context.deviceRoots.sysRoot;
        const fs::path dir = sys / "class" / "tty" / name;
        fs::create_directories(dir);
        fs::create_directories(sys / "devices" / name);
        fs::create_directory_symlink(sys / "devices" / name, dir / "device");
    }

    std::string Key(const char* sub) const { return cut_core::GetSettingsRoot() + sub; }
    std::optional<std::uint32_t> Dword(const char* sub, const char* name) {
        return cut_core::ReadSettingDword(*store, Key(sub), name);
    }
    std::optional<std::string> String(const char* sub, const char* name) {
        return cut_core::ReadSettingString(*store, Key(sub), name);
    }

    std::unique_ptr<cut_core::JsonSettingsStore> store;
    UiContext context;

private:
    fs::path root_;
};

}  // namespace cut_ui::panel_test
