// SPDX-License-Identifier: MIT
// What the window and its panels are given instead of reaching for process
// globals, so tests run them with a temp settings store, a fake device tree
// and an answering presenter.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "comm/send_controller.h"
#include "platform/usb_printer.h"

namespace cut_core {
class ISettingsStore;
}

namespace cut_ui {

class IPresenter;

struct UiContext {
    // User settings; never null when handed to a widget.
    cut_core::ISettingsStore* settings = nullptr;
    // plugin_config.json; empty: cut_core::DefaultPluginConfigPath().
    std::string pluginConfigPath;
    // Message boxes and dialogs; null: DefaultPresenter().
    IPresenter* presenter = nullptr;
    // Where the connection panel lists USB print devices and serial ports.
    platform::UsbPrinterRoots deviceRoots;
    // Folder searched for the icon files; empty: the executable's folder.
    std::filesystem::path iconSearchDir;
    // Channel options of the window's SendController (time-outs, device roots).
    cut_core::SendControllerOptions sendOptions;
};

// The presenter of a context (the default one when it names none).
IPresenter& PresenterOf(const UiContext& context);

}  // namespace cut_ui
