// SPDX-License-Identifier: MIT
// The settings store file: whatever lies in settings.json is read by every
// typed reader, then one write does its read-modify-write over it (a corrupt
// file is moved aside, a good one rewritten). The folder lives in memory
// (/dev/shm when there is one) and is emptied after every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "config/settings_store.h"
#include "log/logger.h"

namespace {

std::filesystem::path g_folder;

void RemoveFolder() {
    std::error_code ec;
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / "ormel-fuzz-settings-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    g_folder = pattern;
    std::atexit(RemoveFolder);
    // Log lines carry values read from the file: format them, write nothing.
    cut_core::Logger::Instance().SetObserver([](cut_core::LogLevel, std::string_view line) {
        volatile std::size_t n = line.size();
        (void)n;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path store_folder = g_folder / "store";
    std::error_code ec;
    std::filesystem::create_directories(store_folder, ec);
    {
        std::ofstream out(store_folder / "settings.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    cut_core::JsonSettingsStore store(store_folder);
    cut_core::SetSettingsRoot(cut_core::kOrmelDeskSettingsRoot);

    cut_core::ConnectionSettings connection;
    cut_core::LoadConnectionSettingsFromRegistry(store, connection);
    bool die_cutter = false;
    cut_core::LoadMachineType(store, die_cutter);
    std::vector<cut_core::CompensationEntry> entries(2);
    entries[0].name = "toolcarrier1";
    entries[1].name = "toolcarrier2";
    cut_core::LoadCompensationFromRegistry(store, entries);
    std::vector<std::pair<std::string, cut_core::ToolCarrierConfig>> carriers = {{"toolcarrier1", {}},
                                                                                 {"toolcarrier2", {}}};
    cut_core::LoadToolParametersFromRegistry(store, carriers);
    bool flag = false;
    cut_core::LoadApplyCompensationToHpgl(store, flag);
    cut_core::LoadApplyToHpgl(store, flag);
    cut_core::LoadApplyCmdToHpgl(store, flag);
    int number = 0;
    cut_core::LoadActiveTab(store, number);
    cut_core::LoadPathOptimizationMode(store, number);
    cut_core::LoadPreviewAnimSpeed(store, number);
    std::string name;
    cut_core::LoadSelectedToolcarrier(store, name);
    (void)cut_core::LoadOrmelDeskLanguage(store);

    // The first read may have moved a corrupt file aside; write a fresh copy
    // so the read-modify-write below also starts from the fuzzed bytes.
    {
        std::ofstream out(store_folder / "settings.json", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    cut_core::SaveActiveTab(store, 1);
    cut_core::SaveConnectionSettingsToRegistry(store, connection);

    std::filesystem::remove_all(store_folder, ec);
    return 0;
}
