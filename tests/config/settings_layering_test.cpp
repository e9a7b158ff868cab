// SPDX-License-Identifier: MIT
// Each connection value comes from the user's store when the user changed
// it, else from the cutter family's configuration, else from the built-in
// default: a store holding one changed value leaves the others to the family.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "config/plugin_config.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "config/stored_settings.h"

namespace {

using namespace cut_core;

// Holds what was written, nothing else.
class MapStore final : public ISettingsStore {
public:
    // Entries live in one flat map keyed by the key and the name joined with '|'; a name never
    // written reads back as a default-constructed SettingsValue.
    SettingsValue Read(std::string_view key, std::string_view name) override {
        const auto it = values_.find(std::string(key) + "|" + std::string(name));
        return it == values_.end() ? SettingsValue{} : it->second;
    }
    // Every write succeeds and replaces any earlier value under the same key and name, whatever
    // kind that value had.
    bool WriteDword(std::string_view key, std::string_view name, std::uint32_t value) override {
        SettingsValue v;
        v.kind = SettingsValue::Kind::Dword;
        v.dword = value;
        values_[std::string(key) + "|" + std::string(name)] = v;
        return true;
    }
    bool WriteString(std::string_view key, std::string_view name, std::string_view value) override {
        SettingsValue v;
        v.kind = SettingsValue::Kind::String;
        v.text = std::string(value);
        values_[std::string(key) + "|" + std::string(name)] = v;
        return true;
    }

private:
    std::map<std::string, SettingsValue> values_;
};

// The family supplies a serial port name, a baud rate, a host and a TCP port; it gives no port
// type, hardware id or flow control, and every case below expects empty, 0 or 0 for those.
constexpr const char* kFamily =
    R"({"communication":{"comPort":{"portName":"ttyS3","baudRate":38400},"tcpIp":{"ipHost":"127.0.0.1","port":9200}}})";

TEST(StoredConnectionSettings, UnchangedValuesFollowTheFamilyThenTheDefaults) {
    const std::string key = GetSettingsRoot() + "\\Connection";
    // Each case plants only what its lambda writes, and its expected values follow the order of
    // the field checks below: port type, hardware id, port name, baud rate, flow control, host,
    // TCP port.
    const struct {
        const char* name;
        const char* family;
        std::function<void(ISettingsStore&)> store;
        ConnectionSettings expected;
    } cases[] = {
        {"nothing stored: the family", kFamily, [](ISettingsStore&) {},
         {0, "", "ttyS3", 38400, 0, "127.0.0.1", 9200}},
        {"only the port stored: the family's host", kFamily,
         [&](ISettingsStore& s) {
             // Writing PortType 2 and TcpPort 9300 changes only those two fields; the host still
             // comes from the family, so the result pairs the family's host with port 9300.
             s.WriteDword(key, "PortType", 2);
             s.WriteDword(key, "TcpPort", 9300);
         },
         {2, "", "ttyS3", 38400, 0, "127.0.0.1", 9300}},
        {"only the host stored: the family's port and serial values", kFamily,
         [&](ISettingsStore& s) { s.WriteString(key, "TcpHost", "::1"); },
         {0, "", "ttyS3", 38400, 0, "::1", 9200}},
        {"only the baud rate stored", kFamily, [&](ISettingsStore& s) { s.WriteDword(key, "BaudRate", 115200); },
         {0, "", "ttyS3", 115200, 0, "127.0.0.1", 9200}},
        {"no family: built-in defaults under the stored port", "{}",
         [&](ISettingsStore& s) { s.WriteDword(key, "TcpPort", 9300); },
         {0, "", "", 9600, 0, kDefaultTcpHost, 9300}},
    };
    // A fresh MapStore per case keeps values written by one case out of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MapStore store;
        c.store(store);
        // "{}" parses to a family with no communication section, so the last case falls through to
        // the built-in defaults: an empty port name, 9600 baud and kDefaultTcpHost, with the
        // stored 9300 still on top.
        const ConnectionSettings got =
            StoredConnectionSettings(store, ParsePluginConfigText(c.family, "family.json"));
        EXPECT_EQ(got.portType, c.expected.portType);
        EXPECT_EQ(got.hardwareId, c.expected.hardwareId);
        EXPECT_EQ(got.comPortName, c.expected.comPortName);
        EXPECT_EQ(got.baudRate, c.expected.baudRate);
        EXPECT_EQ(got.flowControl, c.expected.flowControl);
        EXPECT_EQ(got.tcpHost, c.expected.tcpHost);
        EXPECT_EQ(got.tcpPort, c.expected.tcpPort);
    }
}

}  // namespace
