// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "config/settings.h"
#include "support/log_capture.h"

namespace {

using namespace cut_core;
using test_support::LogCapture;

// In-memory store: lets each test plant exact types and make chosen writes fail.
class MemoryStore : public ISettingsStore {
public:
    // Values are keyed by (key, name); any write under a key in failingKeys returns false; writes
    // records the names of successful writes in order.
    std::map<std::pair<std::string, std::string>, SettingsValue> values;
    std::set<std::string> failingKeys;
    std::vector<std::string> writes;

    SettingsValue Read(std::string_view key, std::string_view name) override {
        auto it = values.find({std::string(key), std::string(name)});
        return it == values.end() ? SettingsValue{} : it->second;
    }
    bool WriteDword(std::string_view key, std::string_view name, std::uint32_t v) override {
        // A failing write stores and records nothing.
        if (failingKeys.count(std::string(key))) return false;
        writes.push_back(std::string(name));
        values[{std::string(key), std::string(name)}] = {SettingsValue::Kind::Dword, v, {}};
        return true;
    }
    bool WriteString(std::string_view key, std::string_view name, std::string_view v) override {
        if (failingKeys.count(std::string(key))) return false;
        writes.push_back(std::string(name));
        values[{std::string(key), std::string(name)}] = {SettingsValue::Kind::String, 0, std::string(v)};
        return true;
    }
    // Dword, Str and Wrong plant values directly without recording a write, so tests can set up
    // types and values a save would never produce.
    void Dword(const std::string& key, const std::string& name, std::uint32_t v) {
        values[{key, name}] = {SettingsValue::Kind::Dword, v, {}};
    }
    void Str(const std::string& key, const std::string& name, const std::string& v) {
        values[{key, name}] = {SettingsValue::Kind::String, 0, v};
    }
    void Wrong(const std::string& key, const std::string& name) { values[{key, name}] = {SettingsValue::Kind::WrongType, 0, {}}; }
};

class Settings : public ::testing::Test {
protected:
    // The root is process-wide state; every test here runs under one root and TearDown puts the
    // default back.
    void SetUp() override { SetSettingsRoot(kOrmelDeskSettingsRoot); }
    void TearDown() override { SetSettingsRoot(kDefaultSettingsRoot); }
    // conn and ui are the keys the connection and UI values live under for that root.
    const std::string conn = std::string(kOrmelDeskSettingsRoot) + "\\Connection";
    const std::string ui = std::string(kOrmelDeskSettingsRoot) + "\\UI";
    MemoryStore store;
};

TEST_F(Settings, ConnectionDefaultsStayWhenNothingIsStored) {
    ConnectionSettings s;
    LogCapture log;
    // Load returns false when nothing was read, and logs nothing then.
    EXPECT_FALSE(LoadConnectionSettingsFromRegistry(store, s));
    EXPECT_EQ(s.portType, 0);
    EXPECT_EQ(s.baudRate, 9600u);
    EXPECT_EQ(s.tcpPort, 9100u);
    EXPECT_EQ(s.tcpHost, kDefaultTcpHost);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Settings, ConnectionReadRules) {
    // Only the port name and flow control 2 are valid here: port type 7 is out of range, the
    // 300-character id is over the string limit, the baud rate is a string, the host has the wrong
    // type and TCP port 0 is refused.
    store.Dword(conn, "PortType", 7);
    store.Str(conn, "HardwareId", std::string(300, 'h'));
    store.Str(conn, "ComPortName", "/dev/ttyUSB0");
    store.Str(conn, "BaudRate", "115200");
    store.Dword(conn, "FlowControl", 2);
    store.Wrong(conn, "TcpHost");
    store.Dword(conn, "TcpPort", 0);
    ConnectionSettings s;
    // A rejected string must leave the caller's earlier value, so hardwareId is set first.
    s.hardwareId = "keep";
    LogCapture log;
    // Load returns true because some values were taken, and logs the resulting settings on one
    // line.
    EXPECT_TRUE(LoadConnectionSettingsFromRegistry(store, s));
    EXPECT_EQ(s.portType, 0);
    EXPECT_EQ(s.hardwareId, "keep");
    EXPECT_EQ(s.comPortName, "/dev/ttyUSB0");
    EXPECT_EQ(s.baudRate, 9600u);
    EXPECT_EQ(s.flowControl, 2);
    EXPECT_EQ(s.tcpHost, kDefaultTcpHost);
    EXPECT_EQ(s.tcpPort, 9100u);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "INFO |LoadConnectionSettingsFromRegistry: portType=0, hardwareId=keep, "
                               "comPort=/dev/ttyUSB0, baudRate=9600, flowControl=2, tcpHost=192.168.1.100, "
                               "tcpPort=9100"});

    // 70000 is above the 65535 TCP maximum and baud 0 is refused; flow control 3 is out of range
    // and ends at 0, not at the 2 read before.
    store.Dword(conn, "TcpPort", 70000);
    store.Dword(conn, "FlowControl", 3);
    store.Dword(conn, "BaudRate", 0);
    EXPECT_TRUE(LoadConnectionSettingsFromRegistry(store, s));
    EXPECT_EQ(s.tcpPort, 9100u);
    EXPECT_EQ(s.flowControl, 0);
    EXPECT_EQ(s.baudRate, 9600u);
    // 65535 itself is accepted, as is port type 2.
    store.Dword(conn, "TcpPort", 65535);
    store.Dword(conn, "PortType", 2);
    EXPECT_TRUE(LoadConnectionSettingsFromRegistry(store, s));
    EXPECT_EQ(s.tcpPort, 65535u);
    EXPECT_EQ(s.portType, 2);
}

TEST_F(Settings, StringLengthLimitCountsUtf16Units) {
    // Each case stores one value and checks whether ReadSettingString takes it; the limit is 255
    // UTF-16 units, not bytes.
    const struct {
        std::string text;
        bool accepted;
    } cases[] = {
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {[] { std::string s; for (int i = 0; i < 255; ++i) s += "\xE5\x88\x80"; return s; }(), true},
        {[] { std::string s; for (int i = 0; i < 128; ++i) s += "\xF0\x9F\x98\x80"; return s; }(), false},
        {[] { std::string s; for (int i = 0; i < 127; ++i) s += "\xF0\x9F\x98\x80"; return s + "a"; }(), true},
    };
    // A three-byte UTF-8 sequence is one UTF-16 unit, so 255 of them (765 bytes) pass; a four-byte
    // sequence is two units, so 128 make 256 and fail, while 127 plus one ASCII letter make 255
    // and pass.
    for (const auto& c : cases) {
        store.Str("K", "V", c.text);
        EXPECT_EQ(ReadSettingString(store, "K", "V").has_value(), c.accepted) << c.text.size();
    }
}

TEST_F(Settings, SaveConnectionNormalisesAndLogs) {
    ConnectionSettings s;
    // Negative port type and flow control are saved as 0.
    s.portType = -1;
    s.flowControl = -4;
    s.hardwareId = "USB\\VID_1";
    s.tcpHost = "127.0.0.1";
    LogCapture log;
    ASSERT_TRUE(SaveConnectionSettingsToRegistry(store, s));
    // The seven connection values are written in this fixed order.
    EXPECT_EQ(store.writes, (std::vector<std::string>{"PortType", "HardwareId", "ComPortName", "BaudRate", "FlowControl",
                                                      "TcpHost", "TcpPort"}));
    EXPECT_EQ(store.Read(conn, "PortType").dword, 0u);
    EXPECT_EQ(store.Read(conn, "FlowControl").dword, 0u);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "INFO |SaveConnectionSettingsToRegistry: portType=0, hardwareId=USB\\VID_1, comPort=, "
                               "baudRate=9600, flowControl=0, tcpHost=127.0.0.1, tcpPort=9100"});
    // With every write under the connection key failing, save returns false and logs one warning
    // instead of the settings.
    store.failingKeys.insert(conn);
    LogCapture log2;
    EXPECT_FALSE(SaveConnectionSettingsToRegistry(store, s));
    EXPECT_EQ(log2.Lines(), std::vector<std::string>{"WARN |SaveConnectionSettingsToRegistry: failed"});
}

TEST_F(Settings, CompensationPerCarrier) {
    // Each carrier's values live under their own subkey.
    const std::string k1 = std::string(kOrmelDeskSettingsRoot) + "\\Compensation\\toolcarrier1";
    const std::string k2 = std::string(kOrmelDeskSettingsRoot) + "\\Compensation\\toolcarrier2";
    std::vector<CompensationEntry> entries = {{"toolcarrier1", "0.5", "0.5", "1.0"}, {"toolcarrier2", "a", "b", "c"}};
    // The first carrier's writes fail, yet the second is still saved; the overall result is false.
    store.failingKeys.insert(k1);
    LogCapture log;
    EXPECT_FALSE(SaveCompensationToRegistry(store, entries));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WARN |SaveCompensationToRegistry: failed to write 'toolcarrier1'",
                                                     "INFO |SaveCompensationToRegistry: saved 'toolcarrier2'"}));
    EXPECT_EQ(store.Read(k2, "slop").text, "c");

    store.Str(k2, "overcut", "0.7");
    store.Dword(k2, "slop", 3);  // wrong type keeps the entry's value
    // toolcarrier1 has nothing stored and keeps x, y, z; toolcarrier2 takes offcenter "a" and
    // overcut "0.7" from the store, while its slop, now a DWORD, keeps "keep".
    std::vector<CompensationEntry> read = {{"toolcarrier1", "x", "y", "z"}, {"toolcarrier2", "", "", "keep"}};
    LogCapture log2;
    EXPECT_TRUE(LoadCompensationFromRegistry(store, read));
    EXPECT_EQ(read[0].offcenter, "x");
    EXPECT_EQ(read[1].offcenter, "a");
    EXPECT_EQ(read[1].overcut, "0.7");
    EXPECT_EQ(read[1].slop, "keep");
    // Only a carrier that had values read is logged.
    EXPECT_EQ(log2.Lines(), std::vector<std::string>{
                                "INFO |LoadCompensationFromRegistry: loaded 'toolcarrier2' offcenter=a overcut=0.7 slop=keep"});
}

TEST_F(Settings, ToolParametersKeepEmptyCommands) {
    const std::string k = std::string(kOrmelDeskSettingsRoot) + "\\ToolParameters\\toolcarrier1";
    std::vector<std::pair<std::string, ToolCarrierConfig>> carriers(2);
    carriers[0].first = "toolcarrier1";
    carriers[0].second.pressure = "80";
    carriers[0].second.speed = "20";
    carriers[0].second.cmd = "SP1;";
    carriers[1].first = "toolcarrier2";
    // An empty pressure leaves the caller's "80", but the empty cmd replaces "SP1;", so a command
    // may be cleared while the other parameters may not.
    store.Str(k, "pressure", "");
    store.Str(k, "speed", "35");
    store.Str(k, "cmd", "");
    LogCapture log;
    EXPECT_TRUE(LoadToolParametersFromRegistry(store, carriers));
    EXPECT_EQ(carriers[0].second.pressure, "80");
    EXPECT_EQ(carriers[0].second.speed, "35");
    EXPECT_EQ(carriers[0].second.cmd, "");
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "INFO |LoadToolParametersFromRegistry: loaded 'toolcarrier1' pressure=80 speed=35 cmd="});
    // Save writes and logs every carrier, including toolcarrier2 whose fields are all empty.
    LogCapture log2;
    EXPECT_TRUE(SaveToolParametersToRegistry(store, carriers));
    EXPECT_EQ(log2.Lines(), (std::vector<std::string>{"INFO |SaveToolParametersToRegistry: saved 'toolcarrier1'",
                                                      "INFO |SaveToolParametersToRegistry: saved 'toolcarrier2'"}));
}

TEST_F(Settings, SwitchesAndUiValues) {
    bool b = true;
    // Nothing stored: load returns false and the caller's true stays.
    EXPECT_FALSE(LoadMachineType(store, b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(SaveMachineType(store, true));
    EXPECT_EQ(store.Read(conn, "MachineType").dword, 1u);
    // A stored 5 loads as true, as the 1 written by save does.
    store.Dword(conn, "MachineType", 5);
    b = false;
    EXPECT_TRUE(LoadMachineType(store, b));
    EXPECT_TRUE(b);

    // Each pair saves false, then loads into a variable that started true, so a false result
    // proves the value was read back.
    for (auto [save, load] : {std::pair{&SaveApplyToHpgl, &LoadApplyToHpgl},
                              std::pair{&SaveApplyCmdToHpgl, &LoadApplyCmdToHpgl},
                              std::pair{&SaveApplyCompensationToHpgl, &LoadApplyCompensationToHpgl}}) {
        bool v = true;
        EXPECT_TRUE(save(store, false));
        EXPECT_TRUE(load(store, v));
        EXPECT_FALSE(v);
    }

    int tab = 1;
    // Tab 3 is refused on save and, when planted, on load, where the caller's 2 stays.
    EXPECT_FALSE(SaveActiveTab(store, 3));
    EXPECT_FALSE(SaveActiveTab(store, -1));
    EXPECT_TRUE(SaveActiveTab(store, 2));
    EXPECT_TRUE(LoadActiveTab(store, tab));
    EXPECT_EQ(tab, 2);
    store.Dword(ui, "ActiveTab", 3);
    EXPECT_FALSE(LoadActiveTab(store, tab));
    EXPECT_EQ(tab, 2);

    int mode = 0;
    // Mode 2 is refused on save and on load; 1 is accepted both ways.
    EXPECT_FALSE(SavePathOptimizationMode(store, 2));
    store.Dword(ui, "PathOptimizationMode", 2);
    EXPECT_FALSE(LoadPathOptimizationMode(store, mode));
    EXPECT_TRUE(SavePathOptimizationMode(store, 1));
    EXPECT_TRUE(LoadPathOptimizationMode(store, mode));
    EXPECT_EQ(mode, 1);

    int speed = 50;
    // Speeds 0 and 101 are refused in both directions; 100 is accepted.
    EXPECT_FALSE(SavePreviewAnimSpeed(store, 0));
    EXPECT_FALSE(SavePreviewAnimSpeed(store, 101));
    store.Dword(ui, "PreviewAnimSpeed", 0);
    EXPECT_FALSE(LoadPreviewAnimSpeed(store, speed));
    store.Dword(ui, "PreviewAnimSpeed", 101);
    EXPECT_FALSE(LoadPreviewAnimSpeed(store, speed));
    EXPECT_TRUE(SavePreviewAnimSpeed(store, 100));
    EXPECT_TRUE(LoadPreviewAnimSpeed(store, speed));
    EXPECT_EQ(speed, 100);

    std::string name = "toolcarrier2";
    // An empty stored name counts as unread and the caller's name stays.
    store.Str(ui, "SelectedToolcarrier", "");
    EXPECT_FALSE(LoadSelectedToolcarrier(store, name));
    EXPECT_EQ(name, "toolcarrier2");
    EXPECT_TRUE(SaveSelectedToolcarrier(store, "toolcarrier1"));
    EXPECT_TRUE(LoadSelectedToolcarrier(store, name));
    EXPECT_EQ(name, "toolcarrier1");
}

// The window's geometry: a placement on a screen left of the primary one
// comes back with its negative left edge; anything the reader would not take
// back is neither written nor read.
TEST_F(Settings, WindowPlacementRoundTripsAndRejectsWhatItCannotRestore) {
    WindowPlacement p;
    EXPECT_FALSE(LoadWindowPlacement(store, p));

    const WindowPlacement stored{-1600, 40, 1100, 640, true};
    ASSERT_TRUE(SaveWindowPlacement(store, stored));
    // The signed left edge is stored in two's complement: 2^32 - 1600 = 4294965696 = 0xFFFFF9C0.
    EXPECT_EQ(store.Read(ui, "WindowLeft").dword, 0xFFFFF9C0u);  // -1600 as a DWORD
    EXPECT_EQ(store.Read(ui, "WindowWidth").dword, 1100u);
    WindowPlacement back;
    ASSERT_TRUE(LoadWindowPlacement(store, back));
    EXPECT_EQ(back.x, -1600);
    EXPECT_EQ(back.y, 40);
    EXPECT_EQ(back.width, 1100);
    EXPECT_EQ(back.height, 640);
    EXPECT_TRUE(back.maximized);

    struct Refused {
        WindowPlacement p;
        const char* why;
    } refused[] = {{{0, 0, 0, 600, false}, "zero width"},
                   {{0, 0, 800, -5, false}, "negative height"},
                   {{40000, 0, 800, 600, false}, "left out of range"},
                   {{0, -40000, 800, 600, false}, "top out of range"},
                   {{0, 0, 800, 40000, false}, "height out of range"}};
    // A placement that would be refused on load is refused on save before any write, so no partial
    // placement reaches the store.
    for (const auto& r : refused) {
        store.writes.clear();
        EXPECT_FALSE(SaveWindowPlacement(store, r.p)) << r.why;
        EXPECT_TRUE(store.writes.empty()) << r.why;
    }

    // Reads: each bad or missing value makes the whole placement unread and
    // leaves the caller's value alone.
    struct Stored {
        const char* name;
        std::uint32_t value;
        bool wrongType;
        const char* why;
    } bad[] = {{"WindowWidth", 0, false, "zero width"},
               {"WindowHeight", 0x80000000u, false, "height beyond range"},
               {"WindowLeft", 40000, false, "left beyond range"},
               {"WindowTop", 0xFFFF0000u, false, "top below range"},
               {"WindowWidth", 0, true, "width of the wrong type"}};
    // Each case starts from the good placement and spoils one value; 0xFFFF0000 is -65536 in two's
    // complement, below the range for the top edge.
    for (const auto& b : bad) {
        ASSERT_TRUE(SaveWindowPlacement(store, stored));
        if (b.wrongType) store.Wrong(ui, b.name);
        else store.Dword(ui, b.name, b.value);
        // A failed load must leave every field as the caller set it, so kept starts with
        // recognisable values.
        WindowPlacement kept{1, 2, 3, 4, false};
        EXPECT_FALSE(LoadWindowPlacement(store, kept)) << b.why;
        EXPECT_EQ(kept.x, 1) << b.why;
        EXPECT_EQ(kept.width, 3) << b.why;
    }
    ASSERT_TRUE(SaveWindowPlacement(store, stored));
    // A missing maximized flag reads as false and the load still succeeds; a missing edge makes it
    // fail.
    store.values.erase({ui, "WindowMaximized"});
    ASSERT_TRUE(LoadWindowPlacement(store, back));
    EXPECT_FALSE(back.maximized);
    store.values.erase({ui, "WindowTop"});
    EXPECT_FALSE(LoadWindowPlacement(store, back));
}

TEST_F(Settings, RootIsProcessWideAndLanguageLivesAboveIt) {
    // Changing the root moves where later saves go, here under the default root's UI key.
    SetSettingsRoot(kDefaultSettingsRoot);
    ASSERT_TRUE(SaveActiveTab(store, 1));
    EXPECT_EQ(store.Read("Software\\Ormel\\CutTool\\UI", "ActiveTab").dword, 1u);
    // The language lives under a fixed key above the root, so it is found only once a DWORD is
    // planted there.
    EXPECT_FALSE(LoadOrmelDeskLanguage(store).has_value());
    store.Dword("Software\\Ormel\\OrmelDesk", "Language", 2);
    EXPECT_EQ(LoadOrmelDeskLanguage(store), 2u);
}

}  // namespace
