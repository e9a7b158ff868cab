// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "config/plugin_config.h"
#include "support/log_capture.h"

namespace {

using namespace cut_core;
using test_support::LogCapture;
namespace fs = std::filesystem;

// "mem" is the source name the parser logs, as in "Config file loaded from: mem".
PluginConfig Parse(const std::string& text) { return ParsePluginConfigText(text, "mem"); }

// The sample sets a non-boolean "no" for enablePdfFeature, an empty overcut, and a toolcarrier10
// whose name starts with toolcarrier1, so each rule below has input that exercises it.
const char* kSample = R"({
  "clientname" : "toleno",
  "modelid": "T-60",
  "extractPathsViaSvgExport": true,
  "menuBarFeatures": { "enableMarkFeature": false, "enablePdfFeature": "no" },
  "communication": {
    "usbPrintPort": { "hardwareId": "USB\\VID_1234&PID_5678", "maxpacketsize": 4096 },
    "comPort": { "portName": "COM3", "baudRate": 38400, "dataBits": 7, "stopBits": 2, "parity": 2,
                 "readTimeout": 50, "writeTimeout": 60 },
    "tcpIp": { "ipHost": "127.0.0.1", "port": 9100, "interPacketDelayMs": 15, "maxPacketSize": 1400 }
  },
  "controlCmdSet": { "scancutSet": { "premoveCmd": "PU0,0;", "cmd": "SC;" } },
  "toolSet": {
    "toolcarrier1": { "default": true, "cmd": "SP1;", "speed": "VS20;", "pressure": "FS80",
                      "compensation": { "offcenter": "0.3", "overcut": "", "slop": "2.0" } },
    "toolcarrier2": { "cmd": "SP2;", "speed": "30", "pressure": "" },
    "toolcarrier10": { "speed": "VS 5;" }
  }
})";

TEST(PluginConfig, ReadsACompleteFile) {
    // Created before parsing so every log line of the parse is collected.
    LogCapture log;
    PluginConfig c = Parse(kSample);
    EXPECT_EQ(c.clientname, "toleno");
    EXPECT_EQ(c.modelid, "T-60");
    EXPECT_TRUE(c.extractPathsViaSvgExport);
    EXPECT_TRUE(c.enableCutFeature);
    EXPECT_FALSE(c.enableMarkFeature);
    // "no" is not read as false, so the default true stays.
    EXPECT_TRUE(c.enablePdfFeature);
    ASSERT_TRUE(c.hasUsbPrintPort);
    // No escape processing: the doubled backslash stays doubled.
    EXPECT_EQ(c.usb.hardwareId, "USB\\\\VID_1234&PID_5678");
    EXPECT_EQ(c.usb.maxPacketSize, 4096u);
    ASSERT_TRUE(c.hasComPort);
    EXPECT_EQ(c.com.portName, "COM3");
    EXPECT_EQ(c.com.baudRate, 38400u);
    EXPECT_EQ(c.com.dataBits, 7);
    EXPECT_EQ(c.com.stopBits, 2);
    EXPECT_EQ(c.com.parity, 2);
    EXPECT_EQ(c.com.readTimeout, 50u);
    EXPECT_EQ(c.com.writeTimeout, 60u);
    ASSERT_TRUE(c.hasTcpIp);
    EXPECT_EQ(c.tcp.host, "127.0.0.1");
    EXPECT_EQ(c.tcp.port, 9100u);
    EXPECT_EQ(c.tcp.interPacketDelayMs, 15u);
    EXPECT_EQ(c.tcp.maxPacketSize, 1400u);
    EXPECT_TRUE(c.hasControlCmdSet);
    EXPECT_TRUE(c.hasScanCutSet);
    EXPECT_EQ(c.scanCutCmd, "SC;");
    EXPECT_EQ(c.scanCutPremoveCmd, "PU0,0;");
    EXPECT_TRUE(c.hasToolSet);
    // Carriers keep file order: toolcarrier10 comes last, although as a string it sorts before
    // toolcarrier2.
    ASSERT_EQ(c.toolCarriers.size(), 3u);
    EXPECT_EQ(c.toolCarriers[0].first, "toolcarrier1");
    EXPECT_EQ(c.toolCarriers[1].first, "toolcarrier2");
    EXPECT_EQ(c.toolCarriers[2].first, "toolcarrier10");
    const ToolCarrierConfig& t1 = c.toolcarrier1;
    EXPECT_TRUE(c.hasToolcarrier1);
    EXPECT_TRUE(t1.isDefault);
    EXPECT_EQ(t1.cmd, "SP1;");
    // "VS20;" is split into its leading letters and the number, and the trailing semicolon is
    // dropped.
    EXPECT_EQ(t1.speedCommand, "VS");
    EXPECT_EQ(t1.speed, "20");
    EXPECT_EQ(t1.pressureCommand, "FS");
    EXPECT_EQ(t1.pressure, "80");
    EXPECT_EQ(t1.offcenter, "0.3");
    // An empty overcut is replaced by 0.525 rather than kept empty.
    EXPECT_EQ(t1.overcut, "0.525");
    EXPECT_EQ(t1.slop, "2.0");
    EXPECT_TRUE(c.hasToolcarrier2);
    // "30" has no leading letters, so the command falls back to "VS"; the empty pressure likewise
    // gets "FS" with an empty value.
    EXPECT_EQ(c.toolcarrier2.speedCommand, "VS");
    EXPECT_EQ(c.toolcarrier2.speed, "30");
    EXPECT_EQ(c.toolcarrier2.pressureCommand, "FS");
    EXPECT_EQ(c.toolcarrier2.pressure, "");
    EXPECT_EQ(c.toolCarriers[2].second.speedCommand, "VS");
    // The space after the letters stays in the value: "VS 5;" gives " 5".
    EXPECT_EQ(c.toolCarriers[2].second.speed, " 5");

    // The whole sequence is compared exactly, so any added, dropped or reordered log line fails
    // this test. The section lines come before "Config file loaded from", and scancutSet is logged
    // twice with different wording.
    const std::vector<std::string> expected = {
        "INFO |scancutSet config extracted from controlCmdSet root level",
        "INFO |ToolSet found in config",
        "INFO |toolcarrier1 config extracted (with compensation)",
        "INFO |toolcarrier2 config extracted (with compensation)",
        "INFO |toolcarrier10 config extracted",
        "INFO |scancutSet config extracted from controlCmdSet",
        "INFO |Config file loaded from: mem",
        "INFO |Communication config flags: bHasUsbPrintPort=true, bHasComPort=true, bHasTcpIp=true",
        "INFO |Plugin config loaded: clientname=toleno, modelid=T-60, communication=[USB: "
        "hardwareId=USB\\\\VID_1234&PID_5678, maxpacketsize=4096; COM: portName=COM3, baudRate=38400, dataBits=7; "
        "TCP/IP: enabled, interPacketDelayMs=15, maxPacketSize=1400]",
        "INFO |extractPathsViaSvgExport=true",
    };
    EXPECT_EQ(log.Lines(), expected);
}

TEST(PluginConfig, DefaultsForAnEmptyObject) {
    LogCapture log;
    // An empty object leaves every field at its default; d is a default-built PluginConfig for
    // comparison.
    PluginConfig c = Parse("{}");
    PluginConfig d;
    EXPECT_EQ(c.clientname, "brevan");
    EXPECT_TRUE(c.enableCutFeature && c.enableDashCutFeature && c.enableMarkFeature && c.enableScanCutFeature &&
                c.enableAutoFitFeature && c.enableAutoArrangeFeature && c.enablePrintFeature && c.enablePdfFeature);
    EXPECT_FALSE(c.hasUsbPrintPort || c.hasComPort || c.hasTcpIp || c.hasControlCmdSet || c.hasToolSet);
    // Defaults also apply inside sections that were never present: COM1 and a USB packet size of
    // 1024.
    EXPECT_EQ(c.com.portName, "COM1");
    EXPECT_EQ(c.usb.maxPacketSize, 1024u);
    EXPECT_TRUE(log.Has("INFO |Plugin config loaded: clientname=brevan, modelid=, communication=[No communication config]"));
    EXPECT_TRUE(log.Has("INFO |extractPathsViaSvgExport=false"));
}

// One table row: a name for SCOPED_TRACE, the input text and a check on the parsed result.
struct Case {
    const char* name;
    std::string text;
    std::function<void(const PluginConfig&)> check;
};

TEST(PluginConfig, ValueRulesAndClamps) {
    // These wrap a key list in the nesting of one communication section, so each case only spells
    // out the keys it tests.
    auto com = [](const std::string& body) { return R"({"communication":{"comPort":{)" + body + "}}}"; };
    auto tcp = [](const std::string& body) { return R"({"communication":{"tcpIp":{)" + body + "}}}"; };
    auto usb = [](const std::string& body) { return R"({"communication":{"usbPrintPort":{)" + body + "}}}"; };
    // A clientname that is missing or empty falls to vendor. A quoted baud rate reads as 0 and is
    // then replaced by the default 9600 instead of being parsed.
    const std::vector<Case> cases = {
        {"vendor fallback", R"({"vendor":"toleno"})", [](auto& c) { EXPECT_EQ(c.clientname, "toleno"); }},
        {"empty clientname falls to vendor", R"({"clientname":"","vendor":"v"})",
         [](auto& c) { EXPECT_EQ(c.clientname, "v"); }},
        {"baud as string reads 0 then default", com(R"("baudRate":"38400")"),
         [](auto& c) { EXPECT_EQ(c.com.baudRate, 9600u); }},
        {"dataBits 9", com(R"("dataBits":9,"stopBits":2,"parity":5)"),
         [](auto& c) {
             // Out-of-range dataBits 9 falls back to 8, stopBits 2 is kept, and parity 5 falls
             // back to 0.
             EXPECT_EQ(c.com.dataBits, 8);
             EXPECT_EQ(c.com.stopBits, 2);
             EXPECT_EQ(c.com.parity, 0);
         }},
        {"dataBits 4, stopBits 3", com(R"("dataBits":4,"stopBits":3,"parity":-1)"),
         [](auto& c) {
             // dataBits 4 also falls back to 8, but stopBits 3 becomes 0, not a preset value;
             // parity -1 becomes 0.
             EXPECT_EQ(c.com.dataBits, 8);
             EXPECT_EQ(c.com.stopBits, 0);
             EXPECT_EQ(c.com.parity, 0);
         }},
        {"timeouts negative, boolean reads 0", com(R"("readTimeout":-5,"writeTimeout":true)"),
         [](auto& c) {
             // A negative read timeout becomes 1000. true reads as 0, and 0 is kept for the write
             // timeout.
             EXPECT_EQ(c.com.readTimeout, 1000u);
             EXPECT_EQ(c.com.writeTimeout, 0u);
         }},
        {"empty port name", com(R"("portName":"")"), [](auto& c) { EXPECT_EQ(c.com.portName, "COM1"); }},
        {"maxpacketsize 0", usb(R"("maxpacketsize":0)"), [](auto& c) { EXPECT_EQ(c.usb.maxPacketSize, 1024u); }},
        {"port as string", tcp(R"("port":"9100")"), [](auto& c) { EXPECT_EQ(c.tcp.port, 9100u); }},
        {"port string with spaces and sign", tcp(R"("port":"  +8080x")"),
         [](auto& c) { EXPECT_EQ(c.tcp.port, 8080u); }},
        {"port 0 without string form", tcp(R"("port":0)"), [](auto& c) { EXPECT_EQ(c.tcp.port, 0u); }},
        {"port string out of range", tcp(R"("port":"70000")"), [](auto& c) { EXPECT_EQ(c.tcp.port, 0u); }},
        {"port string negative", tcp(R"("port":"-80")"), [](auto& c) { EXPECT_EQ(c.tcp.port, 0u); }},
        {"iphost before ipHost", tcp(R"("ipHost":"b","iphost":"a")"), [](auto& c) { EXPECT_EQ(c.tcp.host, "a"); }},
        {"tcp clamps", tcp(R"("interPacketDelayMs":60001,"maxPacketSize":-1)"),
         [](auto& c) {
             // The delay is capped at 60000. A negative packet size becomes 0, and the next case
             // shows 65537 capped at 65536.
             EXPECT_EQ(c.tcp.interPacketDelayMs, 60000u);
             EXPECT_EQ(c.tcp.maxPacketSize, 0u);
         }},
        {"tcp upper clamp", tcp(R"("maxPacketSize":65537)"), [](auto& c) { EXPECT_EQ(c.tcp.maxPacketSize, 65536u); }},
        {"spaces around colon", "{ \"modelid\"\t :\n \"m 1\" }", [](auto& c) { EXPECT_EQ(c.modelid, "m 1"); }},
        {"escaped quote ends the string", R"({"modelid":"a\"b"})", [](auto& c) { EXPECT_EQ(c.modelid, "a\\"); }},
        {"unterminated string", R"({"modelid":"abc)", [](auto& c) { EXPECT_EQ(c.modelid, ""); }},
        {"menu section ends at first brace",
         R"({"menuBarFeatures":{"x":{},"enableCutFeature":false}})",
         [](auto& c) { EXPECT_TRUE(c.enableCutFeature); }},
        {"boolean prefix", R"({"menuBarFeatures":{"enableCutFeature":falsey,"enablePrintFeature":TRUE}})",
         [](auto& c) {
             // A value starting with "false" reads false even with trailing letters. "TRUE" leaves
             // the feature true.
             EXPECT_FALSE(c.enableCutFeature);
             EXPECT_TRUE(c.enablePrintFeature);
         }},
        {"toolcarrier1 vs toolcarrier10", R"({"toolSet":{"toolcarrier10":{"cmd":"ten"}}})",
         [](auto& c) {
             // Keys match whole names: toolcarrier10 does not set toolcarrier1.
             EXPECT_FALSE(c.hasToolcarrier1);
             ASSERT_EQ(c.toolCarriers.size(), 1u);
             EXPECT_EQ(c.toolCarriers[0].first, "toolcarrier10");
         }},
        {"unclosed tool set is skipped", R"({"toolSet":{"toolcarrier1":{"cmd":"x"})",
         [](auto& c) {
             // Without its closing brace the tool set is flagged as present but no carrier is
             // read.
             EXPECT_TRUE(c.hasToolSet);
             EXPECT_TRUE(c.toolCarriers.empty());
         }},
        {"control set without scan commands", R"({"controlCmdSet":{"other":{}}})",
         [](auto& c) {
             // The control set counts as present even without a scancutSet inside it.
             EXPECT_TRUE(c.hasControlCmdSet);
             EXPECT_FALSE(c.hasScanCutSet);
         }},
        {"communication unclosed", R"({"communication":{"comPort":{"baudRate":1})",
         [](auto& c) { EXPECT_FALSE(c.hasComPort); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE puts the case name on any failure inside check.
        c.check(Parse(c.text));
    }
}

TEST(PluginConfig, TwentyDigitIntegersSaturate) {
    using plugin_scan::ReadInt;
    // ReadInt saturates to the 32-bit signed range.
    EXPECT_EQ(ReadInt(R"("n":99999999999999999999)", "n", 5), 2147483647);
    EXPECT_EQ(ReadInt(R"("n":-99999999999999999999)", "n", 5), -2147483647 - 1);
    EXPECT_EQ(ReadInt(R"("n":2147483647)", "n", 5), 2147483647);
    EXPECT_EQ(ReadInt(R"("n":2147483648)", "n", 5), 2147483647);
    EXPECT_EQ(ReadInt(R"("n":-2147483648)", "n", 5), -2147483647 - 1);
    // A lone "-" or null reads 0. A key with no colon or no value returns the default 5, and 12.9
    // is truncated to 12.
    EXPECT_EQ(ReadInt(R"("n":-)", "n", 5), 0);
    EXPECT_EQ(ReadInt(R"("n":null)", "n", 5), 0);
    EXPECT_EQ(ReadInt(R"("n")", "n", 5), 5);
    EXPECT_EQ(ReadInt(R"("n":)", "n", 5), 5);
    EXPECT_EQ(ReadInt(R"("n":12.9)", "n", 5), 12);
    PluginConfig c = Parse(R"({"communication":{"comPort":{"baudRate":99999999999999999999},
                               "tcpIp":{"port":99999999999999999999}}})");
    // A saturated baud rate is kept as it is, while a saturated port is out of the 16-bit range
    // and becomes 0.
    EXPECT_EQ(c.com.baudRate, 2147483647u);
    EXPECT_EQ(c.tcp.port, 0u);
}

TEST(PluginConfig, SplitsSpeedAndPressureTexts) {
    struct S {
        const char* in;
        const char* cmd;
        const char* value;
    };
    // Leading letters become the command and the rest the value, with trailing ';' and spaces
    // trimmed: "FS80; ;;" gives FS and 80. Without leading letters, "XX" is used and the text is
    // kept whole, so ";5" and " 5" stay as they are.
    const S cases[] = {{"VS20;", "VS", "20"}, {"20", "XX", "20"},     {"", "XX", ""},
                       {"VS 5;", "VS", " 5"}, {"FS80; ;;", "FS", "80"}, {"VS", "VS", ""},
                       {"abc1.5", "abc", "1.5"}, {";5", "XX", ";5"},   {" 5", "XX", " 5"}};
    for (const auto& s : cases) {
        // Both outputs start as "junk", so every case proves both are overwritten, including with
        // empty strings.
        std::string cmd = "junk", value = "junk";
        plugin_scan::SplitCommandValue(s.in, "XX", cmd, value);
        EXPECT_EQ(cmd, s.cmd) << s.in;
        EXPECT_EQ(value, s.value) << s.in;
    }
}

TEST(PluginConfig, CompactingKeepsStringContent) {
    // Whitespace outside strings is removed and kept inside them. Here an escaped quote does not
    // end the string, unlike in value reading, where "a\"b" gives a backslash.
    EXPECT_EQ(plugin_scan::Compact("{ \"a b\" :\t\"c\\\" d\" ,\r\n 1 }"), "{\"a b\":\"c\\\" d\",1}");
}

TEST(PluginConfig, FileStatesEachLogOneWarning) {
    // The process id keeps concurrent runs from sharing the folder. folder.json is made a
    // directory so that opening it fails.
    fs::path dir = fs::temp_directory_path() / ("plugin_cfg_" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder.json");
    std::ofstream(dir / "empty.json").close();
    std::ofstream(dir / "good.json") << R"({"modelid":"M"})";
    struct F {
        fs::path path;
        std::string warn;
    };
    const F files[] = {
        {dir / "missing.json", "WARN |Config file not found: " + (dir / "missing.json").string() + ", using default config"},
        {dir / "folder.json", "WARN |Failed to open config file: " + (dir / "folder.json").string() + ", using default config"},
        {dir / "empty.json", "WARN |Config file is empty, using default config"},
    };
    for (const auto& f : files) {
        LogCapture log;
        PluginConfig c = LoadPluginConfig(f.path.string());
        EXPECT_EQ(c.clientname, "brevan");
        // Comparing the full list proves each failure logs exactly one warning and still returns
        // the defaults.
        EXPECT_EQ(log.Lines(), std::vector<std::string>{f.warn});
    }
    LogCapture log;
    EXPECT_EQ(LoadPluginConfig((dir / "good.json").string()).modelid, "M");
    EXPECT_TRUE(log.Has("INFO |Config file loaded from: " + (dir / "good.json").string()));
    fs::remove_all(dir);
}

TEST(PluginConfig, DefaultPathIsBesideTheExecutable) {
    EXPECT_EQ(fs::path(DefaultPluginConfigPath()).filename(), "plugin_config.json");
    // /proc/self/exe is Linux-specific. canonical resolves it to the real executable path the
    // default is compared against.
    EXPECT_EQ(fs::path(DefaultPluginConfigPath()).parent_path(), fs::canonical("/proc/self/exe").parent_path());
}

TEST(PluginConfig, HostileInputsNeverCrash) {
    // Half a million unclosed braces before a carrier: parsing must end and find no carrier.
    std::string deep = "{\"toolSet\":" + std::string(500000, '{') + "\"toolcarrier1\":{}";
    EXPECT_TRUE(Parse(deep).toolCarriers.empty());
    std::string bin;
    // Bytes made from i*7919 cut to char give binary noise. Only the absence of a crash is
    // checked.
    for (int i = 0; i < 100000; ++i) bin.push_back(static_cast<char>(i * 7919));
    Parse(bin);
    std::string full = kSample;
    // Parses every prefix of the sample, so input cut off at each position is tried.
    for (size_t n = 0; n <= full.size(); ++n) Parse(full.substr(0, n));
}

}  // namespace
