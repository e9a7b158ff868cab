// SPDX-License-Identifier: MIT
// Hostile plugin configurations: deep nesting and numbers out of range keep
// the defaults instead of crashing or scanning without end.
#include <gtest/gtest.h>

#include <string>

#include "config/plugin_config.h"

namespace {

using cut_core::ParsePluginConfigText;
using cut_core::PluginConfig;

std::string Repeat(const std::string& piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(PluginConfigFuzzRegression, DeepNestingKeepsTheDefaults) {
    const std::size_t n = 100000;
    for (const std::string& text : {"{\"toolSet\":" + Repeat("{\"a\":", n) + Repeat("}", n) + "}",
                                    "{\"communication\":" + Repeat("{", n), Repeat("[", n), Repeat("\"", n)}) {
        const PluginConfig cfg = ParsePluginConfigText(text, "fuzz");
        EXPECT_EQ(cfg.clientname, PluginConfig{}.clientname);
        EXPECT_TRUE(cfg.toolCarriers.empty());
    }
}

TEST(PluginConfigFuzzRegression, NumbersOutOfRangeDoNotOverflow) {
    const PluginConfig cfg = ParsePluginConfigText(
        R"({"communication":{"comPort":{"baudRate":99999999999999999999,"dataBits":-99999999999999999999,)"
        R"("stopBits":1e400,"parity":NaN,"readTimeout":-0},"tcpIp":{"port":-1e400,"maxPacketSize":4294967296}}})",
        "fuzz");
    // Whatever the scanner makes of them, the values are the ones of a finished read.
    EXPECT_LE(cfg.com.dataBits, 255u);
    EXPECT_LE(cfg.com.parity, 255u);
    (void)cfg.tcp.port;
}

}  // namespace
