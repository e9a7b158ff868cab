// SPDX-License-Identifier: MIT
#include "config/plugin_config.h"

#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

#include "config/config_search.h"
#include "log/logger.h"

namespace cut_core {

namespace {

// Shorthand for the "not found" result of std::string_view::find, which every search in this file
// returns and compares against.
constexpr size_t npos = std::string_view::npos;

// Wraps a key in double quotes so that searches match whole keys only. The needle "port", with its
// quotes, cannot match inside "portName", because the character after "port there is N and not a
// quote.
std::string Quoted(std::string_view key) {
    std::string n;
    n.reserve(key.size() + 2);
    n.push_back('"');
    n.append(key);
    n.push_back('"');
    return n;
}

// These are the four blanks that Compact drops outside strings and that ValuePos skips after a
// colon.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Position of the value of `key`, or npos when the key is absent.
size_t ValuePos(std::string_view text, std::string_view key) {
    std::string needle = Quoted(key);
    // An empty view, which FindSection returns for an absent section, fails this size check and
    // gives npos. Each Read* then falls back to its default.
    if (text.size() < needle.size()) return npos;
    // The first occurrence of the quoted key anywhere in `text` is used. Callers therefore narrow
    // `text` to a section first whenever the same key can appear in several sections.
    size_t at = text.find(needle);
    if (at == npos) return npos;
    // In compacted text this colon directly follows the key's closing quote.
    size_t colon = text.find(':', at);
    if (colon == npos) return npos;
    // The blank skip covers text that was not compacted. When nothing follows the colon the result
    // is npos, so callers can read text[v] without another bounds check.
    size_t v = colon + 1;
    while (v < text.size() && IsBlank(text[v])) ++v;
    return v < text.size() ? v : npos;
}

// Section of quoted `name` found and a "{" after it, regardless of closing.
bool HasOpenSection(std::string_view text, std::string_view name) {
    std::string needle = Quoted(name);
    size_t at = text.find(needle);
    // Only some '{' after the name is needed. A has* flag can therefore be set even when
    // FindSection finds no matching '}' and returns an empty view.
    return at != npos && text.find('{', at + needle.size()) != npos;
}

// Port text as a decimal number: leading white space and a sign allowed,
// digits up to the first non-digit. Saturates instead of overflowing.
long long ParseDecimal(std::string_view s, bool& any) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long long v = 0;
    any = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        any = true;
        // Once v reaches 10^12, further digits are dropped, so v stays below 10^13 and cannot
        // overflow. For example, "  +8080x" gives 8080 with `any` true, and "abc" gives 0 with
        // `any` false.
        if (v < 1'000'000'000'000LL) v = v * 10 + (s[i] - '0');
    }
    return neg ? -v : v;
}

const char* TrueFalse(bool b) { return b ? "true" : "false"; }

}  // namespace

namespace plugin_scan {

std::string Compact(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A quote toggles string mode unless the character before it is a backslash, so blanks
        // inside values survive. For example, { "a" : "b c" } becomes {"a":"b c"}.
        if (c == '"' && (i == 0 || text[i - 1] != '\\')) inString = !inString;
        if (!inString && IsBlank(c)) continue;
        out.push_back(c);
    }
    return out;
}

std::string_view FindSection(std::string_view text, std::string_view name, bool firstCloseBrace) {
    std::string needle = Quoted(name);
    size_t at = text.find(needle);
    if (at == npos) return {};
    // The section starts at the first '{' after the quoted name, which in compacted text is
    // normally right after the colon.
    size_t open = text.find('{', at + needle.size());
    if (open == npos) return {};
    if (firstCloseBrace) {
        // Flat mode ends at the first '}'. That is enough only for sections with no nested
        // objects, such as menuBarFeatures.
        size_t close = text.find('}', open);
        if (close == npos) return {};
        return text.substr(open, close - open + 1);
    }
    // Depth mode counts every brace from the opening one. For example, "a":{"b":{}}x gives
    // {"b":{}}. When the braces never balance, an empty view is returned.
    size_t depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}' && --depth == 0) {
            return text.substr(open, i - open + 1);
        }
    }
    return {};
}

std::string ReadString(std::string_view text, std::string_view key) {
    size_t v = ValuePos(text, key);
    // Only a value that starts with a quote counts. A number, true or an object gives an empty
    // string.
    if (v == npos || text[v] != '"') return {};
    // The text up to the next quote is returned as it stands, with no unescaping.
    size_t close = text.find('"', v + 1);
    if (close == npos) return {};
    return std::string(text.substr(v + 1, close - v - 1));
}

std::int32_t ReadInt(std::string_view text, std::string_view key, std::int32_t def) {
    size_t v = ValuePos(text, key);
    if (v == npos) return def;
    bool neg = false;
    // Only '-' is taken as a sign. With a leading '+' or a quote, no digit is read and 0 is
    // returned, not `def`. For example, "port":"8080" reads as 0.
    if (text[v] == '-') {
        neg = true;
        ++v;
    }
    // Accumulate toward the sign so INT32_MIN is reachable; clamp rather than
    // overflow a signed integer.
    std::int64_t acc = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; v < text.size() && text[v] >= '0' && text[v] <= '9'; ++v) {
        acc = acc * 10 + (text[v] - '0');
        // Capping at kLimit = 2^31 keeps acc small. "-2147483648" reaches exactly kLimit and
        // negates to INT32_MIN. "99999999999" is capped and returns INT32_MAX, and "-99999999999"
        // returns INT32_MIN.
        if (acc > kLimit) acc = kLimit;
    }
    if (neg) return static_cast<std::int32_t>(-acc);
    return acc >= kLimit ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(acc);
}

bool ReadBool(std::string_view text, std::string_view key, bool def) {
    size_t v = ValuePos(text, key);
    if (v == npos) return def;
    std::string_view rest = text.substr(v);
    // Only the leading letters are compared, so "trueX" reads as true. A quoted "true" or a number
    // gives `def`.
    if (rest.substr(0, 4) == "true") return true;
    if (rest.substr(0, 5) == "false") return false;
    return def;
}

void SplitCommandValue(std::string_view input, std::string_view fallback, std::string& command, std::string& value) {
    command.clear();
    value.clear();
    if (input.empty()) {
        command = fallback;
        return;
    }
    // The leading run of ASCII letters is the command; everything after it is the value. Empty
    // input gives the fallback command and an empty value.
    size_t n = 0;
    while (n < input.size() && IsAsciiLetter(input[n])) ++n;
    if (n == 0) {
        command = fallback;
        value = input;
    } else {
        command = input.substr(0, n);
        value = input.substr(n);
    }
    while (!value.empty() && (value.back() == ';' || value.back() == ' ')) value.pop_back();
}

}  // namespace plugin_scan

namespace {

// The mutex and the chosen path are function-local statics. Each is initialised once, even when
// the first calls are concurrent.
std::mutex& ChosenFileLock() {
    static std::mutex m;
    return m;
}

std::string& ChosenFile() {
    static std::string path;
    return path;
}

}  // namespace

void UsePluginConfigFile(std::string path) {
    std::lock_guard<std::mutex> g(ChosenFileLock());
    ChosenFile() = std::move(path);
}

std::string DefaultPluginConfigPath() {
    {
        std::lock_guard<std::mutex> g(ChosenFileLock());
        // The chosen path is copied out while the lock is held. An empty string means no file was
        // chosen.
        if (!ChosenFile().empty()) return ChosenFile();
    }
    // The lock is released before this search. The search runs on every call against the current
    // process environment, and it yields the file beside the executable when no candidate exists.
    return ChoosePluginConfig(ProcessConfigPlaces(), std::nullopt).file.string();
}

PluginConfig ParsePluginConfigText(std::string_view raw, const std::string& pathForLog) {
    using namespace plugin_scan;
    PluginConfig cfg;
    // All scanning runs on the compacted copy. `text` and every section view point into
    // `compacted`, which lives until this function returns.
    const std::string compacted = Compact(raw);
    std::string_view text = compacted;

    // Both "clientname" and the "vendor" fallback are looked up across the whole file, not inside
    // a section.
    cfg.clientname = ReadString(text, "clientname");
    if (cfg.clientname.empty()) cfg.clientname = ReadString(text, "vendor");
    if (cfg.clientname.empty()) cfg.clientname = "brevan";
    cfg.modelid = ReadString(text, "modelid");

    // An absent menuBarFeatures section gives an empty view, and every flag keeps its default of
    // true.
    std::string_view menu = FindSection(text, "menuBarFeatures", /*firstCloseBrace=*/true);
    cfg.enableCutFeature = ReadBool(menu, "enableCutFeature", true);
    cfg.enableDashCutFeature = ReadBool(menu, "enableDashCutFeature", true);
    cfg.enableMarkFeature = ReadBool(menu, "enableMarkFeature", true);
    cfg.enableScanCutFeature = ReadBool(menu, "enableScanCutFeature", true);
    cfg.enableAutoFitFeature = ReadBool(menu, "enableAutoFitFeature", true);
    cfg.enableAutoArrangeFeature = ReadBool(menu, "enableAutoArrangeFeature", true);
    cfg.enablePrintFeature = ReadBool(menu, "enablePrintFeature", true);
    cfg.enablePdfFeature = ReadBool(menu, "enablePdfFeature", true);

    std::string_view comm = FindSection(text, "communication");
    if (!comm.empty()) {
        // USB, COM and TCP sections are looked up only inside communication. Each has* flag is set
        // by the section's presence alone, even when none of its keys are given.
        std::string_view usb = FindSection(comm, "usbPrintPort");
        if (!usb.empty()) {
            cfg.hasUsbPrintPort = true;
            cfg.usb.hardwareId = ReadString(usb, "hardwareId");
            cfg.usb.vendorId = ReadString(usb, "vendorId");
            cfg.usb.productId = ReadString(usb, "productId");
            std::int32_t m = ReadInt(usb, "maxpacketsize", 1024);
            // The key is spelled "maxpacketsize" here, lower case, unlike the TCP "maxPacketSize".
            // Zero or a negative value becomes 1024.
            cfg.usb.maxPacketSize = m < 1 ? 1024u : static_cast<std::uint32_t>(m);
        }
        std::string_view com = FindSection(comm, "comPort");
        if (!com.empty()) {
            cfg.hasComPort = true;
            cfg.com.portName = ReadString(com, "portName");
            if (cfg.com.portName.empty()) cfg.com.portName = "COM1";
            std::int32_t baud = ReadInt(com, "baudRate", 9600);
            cfg.com.baudRate = baud < 1 ? 9600u : static_cast<std::uint32_t>(baud);
            std::int32_t dataBits = ReadInt(com, "dataBits", 8);
            // Out-of-range values fall back to the defaults rather than being clamped. For
            // example, dataBits 9 gives 8, stopBits 3 gives 0 and parity 7 gives 0.
            cfg.com.dataBits = static_cast<std::uint8_t>(dataBits < 5 || dataBits > 8 ? 8 : dataBits);
            std::int32_t stopBits = ReadInt(com, "stopBits", 0);
            cfg.com.stopBits = static_cast<std::uint8_t>(stopBits < 0 || stopBits > 2 ? 0 : stopBits);
            std::int32_t parity = ReadInt(com, "parity", 0);
            cfg.com.parity = static_cast<std::uint8_t>(parity < 0 || parity > 4 ? 0 : parity);
            std::int32_t rt = ReadInt(com, "readTimeout", 1000);
            // A timeout of 0 is kept; only a negative value reverts to 1000.
            cfg.com.readTimeout = rt < 0 ? 1000u : static_cast<std::uint32_t>(rt);
            std::int32_t wt = ReadInt(com, "writeTimeout", 1000);
            cfg.com.writeTimeout = wt < 0 ? 1000u : static_cast<std::uint32_t>(wt);
        }
        std::string_view tcp = FindSection(comm, "tcpIp");
        if (!tcp.empty()) {
            cfg.hasTcpIp = true;
            cfg.tcp.host = ReadString(tcp, "iphost");
            if (cfg.tcp.host.empty()) cfg.tcp.host = ReadString(tcp, "ipHost");
            // A numeric port in 1..65535 is taken directly. Otherwise a quoted port is parsed:
            // "port":"8080" reads as int 0, then as the string 8080. A value out of range in both
            // forms leaves port 0.
            std::int32_t port = ReadInt(tcp, "port", 0);
            if (port >= 1 && port <= 65535) {
                cfg.tcp.port = static_cast<std::uint32_t>(port);
            } else {
                std::string portText = ReadString(tcp, "port");
                bool any = false;
                long long p = portText.empty() ? 0 : ParseDecimal(portText, any);
                if (any && p >= 1 && p <= 65535) cfg.tcp.port = static_cast<std::uint32_t>(p);
            }
            std::int32_t delay = ReadInt(tcp, "interPacketDelayMs", 0);
            // The delay is clamped to 0..60000 and maxPacketSize to 0..65536. Zero means unset, as
            // the summary log below spells out.
            cfg.tcp.interPacketDelayMs = delay < 0 ? 0u : delay > 60000 ? 60000u : static_cast<std::uint32_t>(delay);
            std::int32_t maxPacket = ReadInt(tcp, "maxPacketSize", 0);
            cfg.tcp.maxPacketSize =
                maxPacket < 0 ? 0u : maxPacket > 65536 ? 65536u : static_cast<std::uint32_t>(maxPacket);
        }
    }

    // If this section has no matching '}', then `control` and `scancut` are empty views and both
    // commands stay empty while hasControlCmdSet is still true.
    if (HasOpenSection(text, "controlCmdSet")) {
        cfg.hasControlCmdSet = true;
        std::string_view control = FindSection(text, "controlCmdSet");
        std::string_view scancut = FindSection(control, "scancutSet");
        cfg.scanCutPremoveCmd = ReadString(scancut, "premoveCmd");
        cfg.scanCutCmd = ReadString(scancut, "cmd");
        // hasScanCutSet needs at least one of the two commands to be non-empty.
        if (!cfg.scanCutCmd.empty() || !cfg.scanCutPremoveCmd.empty()) {
            cfg.hasScanCutSet = true;
            Logger::Instance().Info("scancutSet config extracted from controlCmdSet root level");
        }
    }

    if (HasOpenSection(text, "toolSet")) {
        cfg.hasToolSet = true;
        std::string_view toolSet = FindSection(text, "toolSet");
        if (!toolSet.empty()) {
            Logger::Instance().Info("ToolSet found in config");
            // Carriers are looked up as toolcarrier1 to toolcarrier10 in that order, and missing
            // numbers are skipped. The quoted needle keeps "toolcarrier1" from matching
            // "toolcarrier10".
            for (int n = 1; n <= 10; ++n) {
                std::string name = "toolcarrier" + std::to_string(n);
                std::string_view sec = FindSection(toolSet, name);
                if (sec.empty()) continue;
                ToolCarrierConfig c;
                c.isDefault = ReadBool(sec, "default", false);
                c.cmd = ReadString(sec, "cmd");
                // Speed and pressure are split into a command prefix and a value. "VS" or "FS" is
                // assumed when no letters lead, so a speed of "20" gives VS and 20.
                SplitCommandValue(ReadString(sec, "speed"), "VS", c.speedCommand, c.speed);
                SplitCommandValue(ReadString(sec, "pressure"), "FS", c.pressureCommand, c.pressure);
                std::string_view comp = FindSection(sec, "compensation");
                // A compensation value that is missing or empty keeps the ToolCarrierConfig
                // default.
                if (!comp.empty()) {
                    if (auto v = ReadString(comp, "offcenter"); !v.empty()) c.offcenter = v;
                    if (auto v = ReadString(comp, "overcut"); !v.empty()) c.overcut = v;
                    if (auto v = ReadString(comp, "slop"); !v.empty()) c.slop = v;
                }
                cfg.toolCarriers.emplace_back(name, c);
                // Every carrier found goes into toolCarriers. The first two are also copied into
                // their own fields with their has* flags.
                if (n == 1) {
                    cfg.hasToolcarrier1 = true;
                    cfg.toolcarrier1 = c;
                    Logger::Instance().Info("toolcarrier1 config extracted (with compensation)");
                } else if (n == 2) {
                    cfg.hasToolcarrier2 = true;
                    cfg.toolcarrier2 = c;
                    Logger::Instance().Info("toolcarrier2 config extracted (with compensation)");
                } else {
                    LogInfo("%s config extracted", name.c_str());
                }
            }
        }
    }

    if (cfg.hasScanCutSet) Logger::Instance().Info("scancutSet config extracted from controlCmdSet");

    LogInfo("Config file loaded from: %s", pathForLog.c_str());
    LogInfo("Communication config flags: bHasUsbPrintPort=%s, bHasComPort=%s, bHasTcpIp=%s",
            TrueFalse(cfg.hasUsbPrintPort), TrueFalse(cfg.hasComPort), TrueFalse(cfg.hasTcpIp));

    std::string summary;
    auto add = [&summary](const std::string& part) {
        if (!summary.empty()) summary += "; ";
        summary += part;
    };
    // Each snprintf truncates at 512 bytes. Parts are joined with "; ", and the summary reads "No
    // communication config" when no communication section was found.
    char buf[512];
    if (cfg.hasUsbPrintPort) {
        std::snprintf(buf, sizeof buf, ", maxpacketsize=%lu", static_cast<unsigned long>(cfg.usb.maxPacketSize));
        add("USB: hardwareId=" + cfg.usb.hardwareId + buf);
    }
    if (cfg.hasComPort) {
        std::snprintf(buf, sizeof buf, ", baudRate=%lu, dataBits=%d", static_cast<unsigned long>(cfg.com.baudRate),
                      static_cast<int>(cfg.com.dataBits));
        add("COM: portName=" + cfg.com.portName + buf);
    }
    if (cfg.hasTcpIp) {
        unsigned long delay = cfg.tcp.interPacketDelayMs, maxPacket = cfg.tcp.maxPacketSize;
        // The TCP part has four wordings, chosen by which of delay and maxPacket is non-zero,
        // since 0 means unset.
        if (delay && maxPacket)
            std::snprintf(buf, sizeof buf, "TCP/IP: enabled, interPacketDelayMs=%lu, maxPacketSize=%lu", delay,
                          maxPacket);
        else if (delay)
            std::snprintf(buf, sizeof buf,
                          "TCP/IP: enabled, interPacketDelayMs=%lu (tcp maxPacketSize unset, TcpComm caps chunk size)",
                          delay);
        else if (maxPacket)
            std::snprintf(buf, sizeof buf,
                          "TCP/IP: enabled, maxPacketSize=%lu (interPacketDelayMs unset, TcpComm uses built-in "
                          "default)",
                          maxPacket);
        else
            std::snprintf(buf, sizeof buf,
                          "TCP/IP: enabled (tcp interPacketDelayMs unset, maxPacketSize unset; TcpComm uses built-in "
                          "delay and chunk cap)");
        add(buf);
    }
    if (summary.empty()) summary = "No communication config";
    LogInfo("Plugin config loaded: clientname=%s, modelid=%s, communication=[%s]", cfg.clientname.c_str(),
            cfg.modelid.c_str(), summary.c_str());

    // This flag is read from the whole file, with a default of false.
    cfg.extractPathsViaSvgExport = ReadBool(text, "extractPathsViaSvgExport", false);
    LogInfo("extractPathsViaSvgExport=%s", TrueFalse(cfg.extractPathsViaSvgExport));
    return cfg;
}

PluginConfig LoadPluginConfig(const std::string& path) {
    // An empty path is resolved through DefaultPluginConfigPath at call time, so
    // UsePluginConfigFile affects later calls.
    const std::string resolved = path.empty() ? DefaultPluginConfigPath() : path;
    std::error_code ec;
    std::filesystem::path p(resolved);
    // std::filesystem::exists with an error_code returns false when the check itself fails, so
    // that case is logged as not found.
    if (!std::filesystem::exists(p, ec)) {
        LogWarn("Config file not found: %s, using default config", resolved.c_str());
        return {};
    }
    // A directory is never opened and is reported as a failed open.
    std::FILE* f = std::filesystem::is_directory(p, ec) ? nullptr : std::fopen(p.c_str(), "rb");
    if (!f) {
        LogWarn("Failed to open config file: %s, using default config", resolved.c_str());
        return {};
    }
    std::string text;
    // The 64 KiB buffer lives on the stack. The file is appended chunk by chunk until fread
    // returns 0.
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // The stream's error flag must be read before fclose, because the stream cannot be queried
    // once it is closed.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        LogWarn("Failed to open config file: %s, using default config", resolved.c_str());
        return {};
    }
    // Every early return gives a default PluginConfig without calling the parser, so no "Config
    // file loaded from" line is logged for a missing, unopenable, unreadable or empty file.
    if (text.empty()) {
        Logger::Instance().Warn("Config file is empty, using default config");
        return {};
    }
    return ParsePluginConfigText(text, resolved);
}

}  // namespace cut_core
