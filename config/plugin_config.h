// SPDX-License-Identifier: MIT
// plugin_config.json: the cutter installation, read by a small text scanner.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cut_core {

// Texts are UTF-8 throughout the host core.
struct ToolCarrierConfig {
    bool isDefault = false;
    std::string cmd;
    std::string speed;
    std::string pressure;
    std::string speedCommand;
    std::string pressureCommand;
    std::string offcenter = "0.525";
    std::string overcut = "0.525";
    std::string slop = "1.0";
};

struct UsbPrintPortConfig {
    std::string hardwareId;
    std::string vendorId;
    std::string productId;
    std::uint32_t maxPacketSize = 1024;
};

struct ComPortConfig {
    std::string portName = "COM1";
    std::uint32_t baudRate = 9600;
    std::uint8_t dataBits = 8;
    std::uint8_t stopBits = 0;  // 0 one, 1 one and a half, 2 two
    std::uint8_t parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    std::uint32_t readTimeout = 1000;
    std::uint32_t writeTimeout = 1000;
};

struct TcpIpConfig {
    std::string host;
    std::uint32_t port = 0;
    std::uint32_t interPacketDelayMs = 0;  // 0: the channel's default
    std::uint32_t maxPacketSize = 0;       // 0: the channel's default
};

struct PluginConfig {
    std::string clientname = "brevan";
    std::string modelid;

    bool enableCutFeature = true;
    bool enableDashCutFeature = true;
    bool enableMarkFeature = true;
    bool enableScanCutFeature = true;
    bool enableAutoFitFeature = true;
    bool enableAutoArrangeFeature = true;
    bool enablePrintFeature = true;
    bool enablePdfFeature = true;

    bool extractPathsViaSvgExport = false;

    bool hasUsbPrintPort = false;
    bool hasComPort = false;
    bool hasTcpIp = false;
    UsbPrintPortConfig usb;
    ComPortConfig com;
    TcpIpConfig tcp;

    bool hasControlCmdSet = false;
    bool hasToolSet = false;
    bool hasToolcarrier1 = false;
    bool hasToolcarrier2 = false;
    ToolCarrierConfig toolcarrier1;
    ToolCarrierConfig toolcarrier2;
    // Every toolcarrierN found, N = 1..10 in order.
    std::vector<std::pair<std::string, ToolCarrierConfig>> toolCarriers;

    bool hasScanCutSet = false;
    std::string scanCutCmd;
    std::string scanCutPremoveCmd;
};

// Reads the file (empty path: DefaultPluginConfigPath()).
// Never fails: anything missing keeps its default; WARN/INFO lines go to the
// process-wide logger.
PluginConfig LoadPluginConfig(const std::string& path = {});

// The same, from text already in memory (never logs "not found"/"empty" lines;
// `pathForLog` is used in the "Config file loaded from" line).
PluginConfig ParsePluginConfigText(std::string_view text, const std::string& pathForLog);

// Where the empty path leads: the file UsePluginConfigFile named, else the
// first of beside the executable, the user's and the system's configuration
// folders that exists (config_search.h), else the one beside the executable.
std::string DefaultPluginConfigPath();

// Makes the empty path mean `path` in this process (the file a --profile
// chose, for every reader of the run); an empty path restores the search.
void UsePluginConfigFile(std::string path);

// Scanner primitives, public for their own tests.
namespace plugin_scan {
// Drops space, tab, LF and CR outside string literals.
std::string Compact(std::string_view text);
// Brace-matched section of quoted `name` ("menuBarFeatures" style when
// `firstCloseBrace`); empty when absent.
std::string_view FindSection(std::string_view text, std::string_view name, bool firstCloseBrace = false);
std::string ReadString(std::string_view text, std::string_view key);
// Signed 32-bit accumulation; saturates at INT32_MIN/INT32_MAX on overflow.
std::int32_t ReadInt(std::string_view text, std::string_view key, std::int32_t def);
bool ReadBool(std::string_view text, std::string_view key, bool def);
// "VS20;" -> command "VS", value "20"; "20" -> fallback, "20".
void SplitCommandValue(std::string_view input, std::string_view fallback, std::string& command, std::string& value);
}  // namespace plugin_scan

}  // namespace cut_core
