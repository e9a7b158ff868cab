// SPDX-License-Identifier: MIT
// The plugin configuration scanner, from text in memory. The process-wide
// logger stays closed; an observer makes it format every line (fuzzed names
// go through printf) without writing anything.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/plugin_config.h"
#include "log/logger.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cut_core::Logger::Instance().SetObserver([](cut_core::LogLevel, std::string_view line) {
        volatile std::size_t n = line.size();
        (void)n;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const cut_core::PluginConfig cfg = cut_core::ParsePluginConfigText(text, "fuzz/plugin_config.json");
    (void)cfg;
    return 0;
}
