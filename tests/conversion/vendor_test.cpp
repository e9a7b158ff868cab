// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/vendor/tool_prefix.h"
#include "conversion/vendor/vendor_adapter.h"

namespace {

using namespace cut_core;

// ClientIdFromName returns 0 for the empty name, for unknown names and for the family 0 spellings.
// Ids 1 to 3 each accept a short code, a long name in any letter case and non-Latin spellings. A
// leading or trailing space, a shortened "tolen" or an extended "toleno2" all fall back to 0, so
// only a whole, untrimmed name matches.
TEST(ClientIdFromName, MapsEveryFamilyNameInAnyLetterCase) {
    const std::vector<std::pair<std::string, ClientId>> cases = {
        {"brevan", 0}, {"Marquell", 0}, {"马奎尔", 0}, {"", 0}, {"unknown", 0},
        {"dtn", 1}, {"DASTRIN", 1}, {"达斯琳", 1},
        {"plr", 2}, {"Pellori", 2}, {"佩洛里", 2},
        {"tl", 3}, {"Toleno", 3}, {"TOLENO", 3}, {"托诺", 3}, {"东城托诺", 3},
        {"Toleno ", 0}, {" toleno", 0}, {"tolen", 0}, {"toleno2", 0},
    };
    // The name is streamed into the failure message so a failing row names itself.
    for (const auto& [name, id] : cases) EXPECT_EQ(ClientIdFromName(name), id) << name;
}

// Ids 1 and 2 share format 1 and family 3 has its own format 3. Out-of-range ids 4 and -1 get
// format 0, the same as id 0.
TEST(AdapterForClient, DeviceFormatsPerFamily) {
    EXPECT_EQ(AdapterForClient(0).DeviceFormat(), 0);
    EXPECT_EQ(AdapterForClient(1).DeviceFormat(), 1);
    EXPECT_EQ(AdapterForClient(2).DeviceFormat(), 1);
    EXPECT_EQ(AdapterForClient(3).DeviceFormat(), 3);
    EXPECT_EQ(AdapterForClient(4).DeviceFormat(), 0);
    EXPECT_EQ(AdapterForClient(-1).DeviceFormat(), 0);
    // Both ids return the very same object, so AdapterForClient hands out references to shared
    // adapters instead of building new ones.
    EXPECT_EQ(&AdapterForClient(1), &AdapterForClient(2));
}

// Adapters 0 and 1 return the device text unchanged, even though the context carries a tool prefix
// and a page width.
TEST(WrapDeviceText, BrevanAndCompatPassTheTextThrough) {
    AdapterContext ctx{1, "SP1;", 300.0};
    EXPECT_EQ(AdapterForClient(0).WrapDeviceText("PU0,0;PD1,1;", ctx), "PU0,0;PD1,1;");
    EXPECT_EQ(AdapterForClient(1).WrapDeviceText("PU0,0;PD1,1;", ctx), "PU0,0;PD1,1;");
}

// In mode 0 the text is framed as IN;, then the tool prefix, then the text, then a pen-up to the
// origin, then the " @ @ " trailer. Empty text stays empty in modes 0 and 1, and mode 2 passes its
// text through untouched.
TEST(WrapDeviceText, TolenoVinylFrame) {
    const auto& a = AdapterForClient(3);
    EXPECT_EQ(a.WrapDeviceText("PU0,0;PD0,400;", AdapterContext{0, "", 0.0}), "IN;PU0,0;PD0,400;PU0,0; @ @ ");
    EXPECT_EQ(a.WrapDeviceText("PU0,0;PD0,400;", AdapterContext{0, "SP1;VS30;FS120;", 0.0}),
              "IN;SP1;VS30;FS120;PU0,0;PD0,400;PU0,0; @ @ ");
    EXPECT_EQ(a.WrapDeviceText("", AdapterContext{0, "SP1;", 0.0}), "");
    EXPECT_EQ(a.WrapDeviceText("", AdapterContext{1, "SP1;", 300.0}), "");
    EXPECT_EQ(a.WrapDeviceText("PU0,0;", AdapterContext{2, "SP1;", 300.0}), "PU0,0;");
}

// In mode 1 the page width is scaled by 40 into the TB15 field, so 300 becomes 12000. Then come
// CT1;, 1025 spaces, IN;PA;, the prefix, the text, a pen-up to the origin and !PG;.
TEST(WrapDeviceText, TolenoDieCutterFrameWithPageWidth) {
    const std::string d = "PU0,0;PD0,400;";
    const std::string framed = AdapterForClient(3).WrapDeviceText(d, AdapterContext{1, "SP2;", 300.0});
    const std::string expected =
        "CR;TB15;0,12000,0,0;CT1;" + std::string(1025, ' ') + "IN;PA;SP2;" + d + "PU0,0;!PG;";
    EXPECT_EQ(framed, expected);
    // Truncated toward zero.
    EXPECT_NE(AdapterForClient(3).WrapDeviceText(d, AdapterContext{1, "", 12.34}).find("TB15;0,493,0,0;"),
              std::string::npos);
}

// A zero, negative, NaN or infinite width makes the TB15 field carry the extent from
// TolenoPageWidthUnits instead. For this square the largest second coordinate is 400.
TEST(WrapDeviceText, TolenoDieCutterWithoutWidthCarriesTheJobExtentNeverThePlaceholder) {
    // Device y is the drawing's x under the default orientation: 10 mm wide job.
    const std::string d = "PU0,0;PD0,400;PD200,400;PD200,0;PD0,0;";
    for (double width : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
        const std::string framed = AdapterForClient(3).WrapDeviceText(d, AdapterContext{1, "", width});
        EXPECT_EQ(framed.find("{PAGE_WIDTH}"), std::string::npos);
        // An rfind at position 0 is a starts-with check: the framed text must begin with this
        // header.
        EXPECT_EQ(framed.rfind("CR;TB15;0,400,0,0;CT1;", 0), 0u) << width;
    }
    // The extent is the largest second coordinate of any pair, truncated. Here 399.9 gives 399 and
    // the smaller -8 is ignored. All-negative pairs, text with no coordinates and empty text all
    // give 0.
    EXPECT_EQ(TolenoPageWidthUnits("PU0,0;PD10,399.9;PD3,-8;"), 399);
    EXPECT_EQ(TolenoPageWidthUnits("PU-5,-5;PD-1,-2;"), 0);
    EXPECT_EQ(TolenoPageWidthUnits("IN;SP1;"), 0);
    EXPECT_EQ(TolenoPageWidthUnits(""), 0);
}

// Family 3 puts "LEN;" before the plotter text. Families 1 and 2 put "PRE;" first, then "LEN;".
// Family 0 drops "PRE;" and wraps the segment in IN;, an FSIZE header and a closing U0,0;@;@;. It
// also shortens PU and PD to U and D.
TEST(ComposeScanSegment, PerFamilyFraming) {
    ScanSegmentText seg{"PU0,0;PD10,20;", "LEN;", "PRE;"};
    EXPECT_EQ(AdapterForClient(3).ComposeScanSegment(seg), "LEN;PU0,0;PD10,20;");
    EXPECT_EQ(AdapterForClient(1).ComposeScanSegment(seg), "PRE;LEN;PU0,0;PD10,20;");
    EXPECT_EQ(AdapterForClient(2).ComposeScanSegment(seg), "PRE;LEN;PU0,0;PD10,20;");
    EXPECT_EQ(AdapterForClient(0).ComposeScanSegment(seg), "IN;FSIZE10,20;LEN;U0,0;D10,20;U0,0;@;@;");
}

// FSIZE takes the largest x and the largest y over the pen pairs, rounded with halves to the even
// neighbour: 2.5 gives 2 and 3.5 gives 4. Negatives are kept, so -3,-7 comes out as is. A command
// with more than two numbers is left out of the size, so only 6,1 counts in the fifth case.
// Lowercase and spaced commands are recognised, an empty ";;" command is dropped, and text with no
// pen pairs sizes to 0,0.
TEST(ComposeScanSegment, BrevanFrameSizesFromTheLargestCoordinates) {
    struct Case {
        std::string hpgl;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", "IN;FSIZE0,0;L;U0,0;@;@;"},
        {"IN;SP1;", "IN;FSIZE0,0;L;IN;SP1;U0,0;@;@;"},
        {"pu2.5,3.5;pd 1 , 2 ;;VS5;", "IN;FSIZE2,4;L;U2.5,3.5;D 1 , 2 ;VS5;U0,0;@;@;"},
        {"PU-5,-7;PD-3,-9;", "IN;FSIZE-3,-7;L;U-5,-7;D-3,-9;U0,0;@;@;"},
        {"PU1,2,3,4;PD6,1;", "IN;FSIZE6,1;L;U1,2,3,4;D6,1;U0,0;@;@;"},
        {"PD0.4,-0.4;", "IN;FSIZE0,0;L;D0.4,-0.4;U0,0;@;@;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AdapterForClient(0).ComposeScanSegment(ScanSegmentText{c.hpgl, "L;", "P;"}), c.expected) << c.hpgl;
    }
}

// Carrier 1 sets a command, a speed, a pressure and both command names. Carrier 2 has no pressure
// and uses XS for speed. Both are stored in the fixed fields and in the named list.
PluginConfig ConfigWithCarriers() {
    PluginConfig config;
    ToolCarrierConfig one;
    one.cmd = "SP1";
    one.speed = "30";
    one.pressure = "120";
    one.speedCommand = "VS";
    one.pressureCommand = "FS";
    ToolCarrierConfig two;
    two.cmd = "SP2";
    two.speed = "25";
    two.speedCommand = "XS";
    config.hasToolSet = config.hasToolcarrier1 = config.hasToolcarrier2 = true;
    config.toolcarrier1 = one;
    config.toolcarrier2 = two;
    config.toolCarriers = {{"toolcarrier1", one}, {"toolcarrier2", two}};
    return config;
}

// The prefix joins the select command with speed and then pressure, each closed by ';'. The two
// switches control the command and the parameters independently. Carrier names match
// case-sensitively, and an unknown name gives an empty prefix.
TEST(BuildToolPrefix, SwitchesAndOverrides) {
    ToolSettingsSnapshot s;
    s.plugin = ConfigWithCarriers();
    s.applyToolCommand = s.applyToolParameters = true;
    EXPECT_EQ(BuildToolPrefix(s, "toolcarrier1"), "SP1;VS30;FS120;");
    EXPECT_EQ(BuildToolPrefix(s, "toolcarrier2"), "SP2;XS25;");
    EXPECT_EQ(BuildToolPrefix(s, "toolcarrier3"), "");
    EXPECT_EQ(BuildToolPrefix(s, "Toolcarrier1"), "");

    s.applyToolParameters = false;
    EXPECT_EQ(BuildToolPrefix(s, "toolcarrier1"), "SP1;");
    s.applyToolCommand = false;
    s.applyToolParameters = true;
    EXPECT_EQ(BuildToolPrefix(s, "toolcarrier1"), "VS30;FS120;");

    s.applyToolCommand = true;
    // The override fields in the order given are pressure, speed, command, pressure command and
    // speed command. The empty speed keeps the config's 30, which yields SP4;SPD30;PR90;.
    s.toolParameters["toolcarrier1"] = ToolParameterOverrides{"90", "", "SP4", "PR", "SPD"};
    EXPECT_EQ(BuildToolPrefix(s, "toolcarrier1"), "SP4;SPD30;PR90;");
    s.applyToolParameters = false;
    EXPECT_EQ(BuildToolPrefix(s, "toolcarrier1"), "SP4;");

    // Without a plugin config there is nothing to build from, so the prefix is empty even with
    // both switches on.
    s.plugin.reset();
    s.applyToolParameters = true;
    EXPECT_EQ(BuildToolPrefix(s, "toolcarrier1"), "");
}

// With the named list emptied, lookup falls back to the fixed toolcarrier1 and toolcarrier2
// fields, gated by their has-flags.
TEST(BuildToolPrefix, FixedCarrierEntriesWhenTheListLacksThem) {
    ToolSettingsSnapshot s;
    s.plugin = ConfigWithCarriers();
    s.plugin->toolCarriers.clear();
    s.applyToolCommand = s.applyToolParameters = true;
    EXPECT_EQ(BuildToolPrefix(s, "toolcarrier1"), "SP1;VS30;FS120;");
    s.plugin->hasToolcarrier1 = false;
    EXPECT_EQ(BuildToolPrefix(s, "toolcarrier1"), "");
    // Empty command names fall back to VS and FS.
    s.plugin->toolcarrier2.speedCommand.clear();
    s.plugin->toolcarrier2.pressure = "7";
    // Carrier 2 never set a pressure command, so FS here also comes from that fallback.
    EXPECT_EQ(BuildToolPrefix(s, "toolcarrier2"), "SP2;VS25;FS7;");
}

// Carrier 1 is chosen when nothing is set or when both carriers are present. Carrier 2 is chosen
// when it is the only one present, or when it is present and marked default. The default mark does
// nothing once hasToolcarrier2 is false.
TEST(DefaultToolCarrier, PrefersADefaultOrLoneSecondCarrier) {
    PluginConfig c;
    EXPECT_EQ(DefaultToolCarrier(c), "toolcarrier1");
    c.hasToolcarrier2 = true;
    EXPECT_EQ(DefaultToolCarrier(c), "toolcarrier2");
    c.hasToolcarrier1 = true;
    EXPECT_EQ(DefaultToolCarrier(c), "toolcarrier1");
    c.toolcarrier2.isDefault = true;
    EXPECT_EQ(DefaultToolCarrier(c), "toolcarrier2");
    c.hasToolcarrier2 = false;
    EXPECT_EQ(DefaultToolCarrier(c), "toolcarrier1");
}

}  // namespace
