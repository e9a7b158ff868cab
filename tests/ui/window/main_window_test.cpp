// SPDX-License-Identifier: MIT
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>

#include "config/plugin_config.h"
#include "config/stored_settings.h"
#include "conversion/color_conversion.h"
#include "conversion/prepare_job.h"
#include "conversion/vendor/vendor_adapter.h"
#include "ui/common/ui_events.h"
#include "ui/panels/connection_panel.h"
#include "ui/panels/cut_by_color_panel.h"
#include "ui/panels/sidebar_panel.h"
#include "ui/panels/tool_settings_panel.h"
#include "ui/preview/preview_widget.h"
#include "ui/window/button_icons.h"
#include "window_test_util.h"
#include "support/test_paths.h"

namespace {

using cut_core::Language;
using cut_ui::MainWindow;
using window_test::WindowTest;
using Icon = cut_ui::IPresenter::Icon;

// --- title and status ------------------------------------------------------

TEST(MainWindowTexts, TitleFollowsDocumentNameModeAndLanguage) {
    // Each row pairs a document name, the scan-and-cut flag and a language with the expected
    // title. The rows show the rules: "untitled" in any letter case and the empty name drop the "
    // - name" part, while "Untitled 2" keeps it. The scan flag adds the edge-cutting segment
    // between the tool name and the document name.
    struct Case {
        const char* name;
        bool scan;
        Language language;
        const char* title;
    } cases[] = {
        {"Logo", false, Language::English, "Cut Tool - Logo"},
        {"untitled", false, Language::English, "Cut Tool"},
        {"UnTiTlEd", false, Language::English, "Cut Tool"},
        {"", false, Language::English, "Cut Tool"},
        {"Untitled 2", false, Language::English, "Cut Tool - Untitled 2"},
        {"Logo", true, Language::English, "Cut Tool - Edge Cutting - Logo"},
        {"UNTITLED", true, Language::English, "Cut Tool - Edge Cutting"},
        {"Logo", false, Language::Chinese, "切割工具 - Logo"},
        {"", true, Language::Chinese, "切割工具 - 巡边切割"},
        {"Untitled", false, Language::Portuguese, "Ferramenta de Corte"},
    };
    // The language is process-wide state read by WindowTitleFor, so each case sets it before
    // building its job.
    for (const auto& c : cases) {
        cut_core::SetCurrentLanguage(c.language);
        cut_core::CutJob job;
        job.documentName = c.name;
        job.isScanAndCut = c.scan;
        // The name and scan flag are streamed so a failing row can be told apart from the others
        // that share a language.
        EXPECT_EQ(cut_ui::WindowTitleFor(job).toStdString(), c.title) << c.name << " " << c.scan;
    }
    // Later tests expect English texts, so the global language is put back once the table is done.
    cut_core::SetCurrentLanguage(Language::English);
}

TEST(MainWindowTexts, StatusTextCarriesThePathCount) {
    cut_core::CutJob job;
    job.pathCount = 3;
    // StatusTextFor reads the current language at each call, so the same job gives a different
    // text after each switch.
    cut_core::SetCurrentLanguage(Language::English);
    EXPECT_EQ(cut_ui::StatusTextFor(job).toStdString(), "Loaded 3 path(s), device not connected");
    cut_core::SetCurrentLanguage(Language::Chinese);
    EXPECT_EQ(cut_ui::StatusTextFor(job).toStdString(), "已加载 3 条路径，设备未连接");
    // 4294967296 is 2^32, so a count cut down to 32 bits would print as 0; the expected Portuguese
    // text only matches if the full 64-bit value is kept.
    job.pathCount = 4294967296ull;  // wider than the 32-bit format of the table
    cut_core::SetCurrentLanguage(Language::Portuguese);
    EXPECT_EQ(cut_ui::StatusTextFor(job).toStdString(), "4294967296 caminho(s) carregado(s), dispositivo não conectado");
    // The language is restored to English for the tests that follow.
    cut_core::SetCurrentLanguage(Language::English);
}

// --- icons -----------------------------------------------------------------

TEST(MainWindowIcons, CompiledInIconsDecode) {
    // Both built-in resources must decode to a non-null image, so the Cut and Save buttons can
    // have an icon without any file on disk.
    EXPECT_FALSE(cut_ui::DecodeIcon(cut_ui::kCutIconResource).isNull());
    EXPECT_FALSE(cut_ui::DecodeIcon(cut_ui::kSaveIconResource).isNull());
}

TEST(MainWindowIcons, FileSearchTakesTheFirstCandidateThatDecodes) {
    // mkdtemp changes the XXXXXX in place and creates the directory, so the template has to be a
    // writable char array rather than a string literal.
    char tmpl[] = "/tmp/ormel-icons-XXXXXX";
    const std::filesystem::path root = mkdtemp(tmpl);
    // bin sits four levels below root, so the deepest candidate still lands inside the temporary
    // tree. For example, bin/../../.. is root/a, which makes candidates[3] point into
    // root/a/Resources/icons.
    const std::filesystem::path exe = root / "a" / "b" / "c" / "bin";
    std::filesystem::create_directories(exe);
    const auto candidates = cut_ui::IconFileCandidates(exe, "save.png");
    // Only candidates 0, 1 and 3 are checked by path; the count of four fixes how many places the
    // search tries.
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates[0], exe / "icons" / "save.png");
    EXPECT_EQ(candidates[1], exe / "../Resources/icons" / "save.png");
    EXPECT_EQ(candidates[3], exe / "../../../Resources/icons" / "save.png");
    // Nothing exists yet, so every candidate fails and the search returns a null image.
    EXPECT_TRUE(cut_ui::FindIconFile(exe, "save.png").isNull());

    // A broken file first, a good one in the last place.
    std::filesystem::create_directories(exe / "icons");
    // The first candidate now exists but is not an image, so FindIconFile must go past a file that
    // is present but fails to decode.
    std::ofstream(exe / "icons" / "save.png") << "not a png";
    // root/a/Resources/icons is where candidates[3] resolves (see the note on the exe path), which
    // is the last place the search tries.
    std::filesystem::create_directories(root / "a" / "Resources" / "icons");
    std::filesystem::copy_file(std::filesystem::path(test_support::SourceDir()) / "ui/window/icons/save.png",
                               root / "a" / "Resources" / "icons" / "save.png");
    // A non-null result shows the search skipped the broken first file and took the last candidate
    // that decodes.
    EXPECT_FALSE(cut_ui::FindIconFile(exe, "save.png").isNull());
    // No cut.png was placed anywhere, so a file in the tree for another name does not satisfy this
    // search.
    EXPECT_TRUE(cut_ui::FindIconFile(exe, "cut.png").isNull());
    // The whole temporary tree is removed so later runs start from an empty directory.
    std::filesystem::remove_all(root);
}

// --- controls and layout ---------------------------------------------------

TEST_F(WindowTest, ControlsCarryTheirTextsAndIds) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    EXPECT_EQ(w.objectName(), "OrmelCutToolMainWindow");
    EXPECT_EQ(w.windowTitle(), "Cut Tool - Logo");
    struct Row {
        int id;
        const char* text;
    } rows[] = {{cut_ui::kIdPlayPause, "Play"}, {cut_ui::kIdReset, "Reset"},    {cut_ui::kIdFitWindow, "Fit Window"},
                {cut_ui::kIdSave, "Save"},      {cut_ui::kIdClose, "Close"},    {cut_ui::kIdCut, "Cut"},
                {cut_ui::kIdCancelSend, "Cancel Send"}};
    // Every button is found by its numeric id. Its controlId property must hold that same id,
    // which is how an id is tied to a widget.
    for (const auto& r : rows) {
        auto* b = Control<QPushButton>(r.id);
        ASSERT_NE(b, nullptr) << r.id;
        EXPECT_EQ(b->text(), r.text);
        EXPECT_EQ(b->property("controlId").toInt(), r.id);
    }
    // Cut and Save carry icons, from a file or from the built-in resources, so neither may be
    // null.
    EXPECT_FALSE(Control<QPushButton>(cut_ui::kIdCut)->icon().isNull());
    EXPECT_FALSE(Control<QPushButton>(cut_ui::kIdSave)->icon().isNull());
    EXPECT_EQ(w.Preview()->objectName(), "OrmelCutHpglPreview");
    EXPECT_EQ(w.Preview()->property("controlId").toInt(), cut_ui::kIdPreview);
    EXPECT_EQ(w.Sidebar()->objectName(), "OrmelCutSidebarPanel");

    // The cut-mode list has exactly two entries, and the window starts on index 0 when nothing is
    // stored.
    auto* modes = Control<QComboBox>(cut_ui::kIdCutMode);
    ASSERT_EQ(modes->count(), 2);
    EXPECT_EQ(modes->itemText(0), "Default (path order)");
    EXPECT_EQ(modes->itemText(1), "Auto (optimized)");
    EXPECT_EQ(modes->currentIndex(), 0);
    EXPECT_EQ(w.findChild<QLabel*>("cutModeLabel")->text(), "Cut mode:");
    EXPECT_EQ(w.findChild<QLabel*>("speedLabel")->text(), "Speed");
    EXPECT_EQ(w.findChild<QGroupBox*>("previewGroup")->title(), "Preview");
    // The Cut row says how the job is cut.
    EXPECT_EQ(w.findChild<QGroupBox*>("cutGroup")->title(), "Cut \u2014 whole job");
    // The speed slider runs from 1 to 100 and starts at 50 when no speed is stored.
    auto* slider = Control<QSlider>(cut_ui::kIdSpeedTrackbar);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(w.font().pixelSize(), 16);

    // Idle state after creation.
    EXPECT_TRUE(Control(cut_ui::kIdCut)->isEnabled());
    EXPECT_FALSE(Control(cut_ui::kIdCancelSend)->isEnabled());
    EXPECT_EQ(Control<QProgressBar>(cut_ui::kIdProgress)->value(), 0);
    EXPECT_EQ(w.Sidebar()->StatusText(), "Loaded 3 path(s), device not connected");
    // gtest evaluates the streamed message only when the check fails, so front() is read only when
    // at least one box exists.
    EXPECT_TRUE(presenter_.boxes.empty()) << presenter_.boxes.front().text.toStdString();
}

TEST_F(WindowTest, ChineseAndScanAndCutTexts) {
    // The language is set before Open, and the job also asks for "zh", so every text the window
    // builds at creation is Chinese.
    cut_core::SetCurrentLanguage(Language::Chinese);
    MainWindow& w = Open(LoadJob(window_test::JobText(
        "Labels", window_test::kScanAndCutFields, "zh")));
    // A scan-and-cut job puts the mode segment between the tool name and the document name, as in
    // the title table.
    EXPECT_EQ(w.windowTitle(), "切割工具 - 巡边切割 - Labels");
    EXPECT_EQ(Control<QPushButton>(cut_ui::kIdCut)->text(), "巡边切割");
    EXPECT_EQ(w.findChild<QLabel*>("cutModeLabel")->text(), "切割模式：");
    EXPECT_EQ(Control<QComboBox>(cut_ui::kIdCutMode)->itemText(1), "Auto（优化）");
}

TEST_F(WindowTest, ResizeFollowsTheLayoutAndKeepsFramesBehind) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    w.show();  // a hidden window gets its resize events only when shown
    // At 1280x720 the layout is fixed to the pixel. The sidebar fills x 0..520. The preview spans
    // 564..1268, leaving 12 px on the right. Close ends at 1250 and at y 698, 22 px above the
    // bottom edge.
    w.resize(1280, 720);
    Pump();
    EXPECT_EQ(Control(cut_ui::kIdPreview)->geometry(), QRect(564, 34, 704, 476));
    EXPECT_EQ(Control(cut_ui::kIdClose)->geometry(), QRect(1164, 666, 86, 32));
    EXPECT_EQ(w.Sidebar()->geometry(), QRect(0, 0, 520, 720));
    EXPECT_FALSE(Control(cut_ui::kIdProgress)->isHidden());
    // Asked for less than the least width that shows every control, the
    // window stops there, where the progress bar has no room.
    w.resize(1000, 700);
    Pump();
    // The window refuses a width below its minimum, so the width stays at minimumWidth, which is
    // above 1000, while the asked-for height of 700 is kept.
    EXPECT_EQ(w.size(), QSize(w.minimumWidth(), 700));
    EXPECT_GT(w.minimumWidth(), 1000);
    EXPECT_TRUE(Control(cut_ui::kIdProgress)->isHidden());
    // Buttons keep their distance from the bottom-right corner. Save ends at y 678, 22 px above
    // the 700 bottom edge, just as Close sits at 720, and its x follows the clamped width.
    EXPECT_EQ(Control(cut_ui::kIdSave)->geometry(), QRect(w.width() - 210, 646, 86, 32));
    w.resize(1280, 720);
    Pump();
    // Going back to 1280 shows the progress bar again, so hiding it at the narrow size does not
    // stick.
    EXPECT_FALSE(Control(cut_ui::kIdProgress)->isHidden());

    // Frames first in the stacking order: every control is painted over them.
    const QObjectList children = w.children();
    // lastFrame is the later of the two group boxes. Every control must come after both frames to
    // be drawn over them.
    const qsizetype lastFrame = std::max(children.indexOf(w.findChild<QGroupBox*>("previewGroup")),
                                         children.indexOf(w.findChild<QGroupBox*>("cutGroup")));
    for (int id : {cut_ui::kIdPreview, cut_ui::kIdPlayPause, cut_ui::kIdCut, cut_ui::kIdProgress, cut_ui::kIdClose,
                   cut_ui::kIdCutMode, cut_ui::kIdSpeedTrackbar}) {
        EXPECT_GT(children.indexOf(Control(id)), lastFrame) << id;
    }
}

// --- stored choices ----------------------------------------------------------

TEST_F(WindowTest, CutModeAndSpeedAreReadAndStored) {
    // Both values are written to the store before Open, so the window must read them at creation.
    cut_core::SavePathOptimizationMode(*store_, 1);
    cut_core::SavePreviewAnimSpeed(*store_, 70);
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    EXPECT_EQ(w.CutMode(), 1);
    EXPECT_EQ(Control<QComboBox>(cut_ui::kIdCutMode)->currentIndex(), 1);
    EXPECT_EQ(Control<QSlider>(cut_ui::kIdSpeedTrackbar)->value(), 70);

    // The new mode is checked in the store right after the change, while the window is still open,
    // so a change is written when it happens.
    Control<QComboBox>(cut_ui::kIdCutMode)->setCurrentIndex(0);
    Pump();
    EXPECT_EQ(w.CutMode(), 0);
    int mode = -1;
    // The loader returns whether a value was stored and writes it through the out parameter. The
    // -1 start shows the value really came from the store.
    ASSERT_TRUE(cut_core::LoadPathOptimizationMode(*store_, mode));
    EXPECT_EQ(mode, 0);
    // The cut mode reaches the conversion.
    cut_core::PreparedJob prepared =
        cut_core::PrepareJob(w.Job(), cut_core::StoredJobSettings(cut_core::LoadPluginConfig(context_.pluginConfigPath), *store_), cut_core::PrepareMode::Send);
    EXPECT_EQ(w.DeviceText(), prepared.deviceText);

    // These two changes are only looked for after the window is destroyed. The check passes
    // whether they are written on change or on close.
    Control<QSlider>(cut_ui::kIdSpeedTrackbar)->setValue(30);
    Control<QComboBox>(cut_ui::kIdCutMode)->setCurrentIndex(1);
    window_.reset();
    int speed = 0;
    ASSERT_TRUE(cut_core::LoadPreviewAnimSpeed(*store_, speed));
    EXPECT_EQ(speed, 30);
    ASSERT_TRUE(cut_core::LoadPathOptimizationMode(*store_, mode));
    EXPECT_EQ(mode, 1);
}

// --- conversions -------------------------------------------------------------

// A scan-and-cut preview shows both segments where they are cut on the page
// (device x along the drawing's y): the page paths span 5..45 mm and 5..35 mm
// down and 10..100 mm across, so the pen-down points stay within those, not
// stacked at each segment's own origin.
void ExpectSegmentsInPlace(const std::string& preview) {
    // The ±1e9 starting values are replaced by the first point found. If the text has no PD at
    // all, they stay put and every expectation below fails.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    std::size_t at = 0;
    // Each PD is read as x then y. stod parses the number right after "PD" and stops at the comma,
    // and y is parsed after the first comma that follows.
    while ((at = preview.find("PD", at)) != std::string::npos) {
        const double x = std::stod(preview.substr(at + 2));
        const double y = std::stod(preview.substr(preview.find(',', at) + 1));
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        // Moving past the current match makes the next find start beyond it, so each PD is read
        // once.
        at += 2;
    }
    // The bounds are in device units at 40 per mm. 5 and 45 mm down give x 200 and 1800, and 10
    // and 100 mm across give y 400 and 4000, so both segments keep their page positions.
    EXPECT_EQ(minX, 200.0) << preview;
    EXPECT_EQ(maxX, 1800.0) << preview;
    EXPECT_EQ(minY, 400.0) << preview;
    EXPECT_EQ(maxY, 4000.0) << preview;
    EXPECT_EQ(preview.find("PA"), std::string::npos) << "no pre-move in the preview";
}

// The window's texts agree with what a headless send of the same job with the
// same stored settings would send.
TEST_F(WindowTest, RebuildGivesTheDefaultAndScanAndCutTexts) {
    // Each case names the client whose plugin configuration is used, the stored die-cutter choice,
    // and the job text to open.
    struct Case {
        const char* client;
        bool dieCutter;
        std::string job;
    } cases[] = {
        {"brevan", false, window_test::JobText("Logo")},
        {"pellori", false, window_test::JobText("Logo")},
        {"toleno", false, window_test::JobText("Logo")},
        {"toleno", true, window_test::JobText("Logo")},
        {"brevan", false, window_test::JobText("Labels", window_test::kScanAndCutFields)},
    };
    // tolenoVinyl is filled by the vinyl toleno row, which sits right before the die-cutter toleno
    // row in the table, so the row order matters.
    std::string tolenoVinyl;
    for (const auto& c : cases) {
        window_.reset();  // it would store its own device type on the way out
        UsePluginConfig(c.client);
        cut_core::SaveMachineType(*store_, c.dieCutter);
        MainWindow& w = Open(LoadJob(c.job));
        EXPECT_EQ(w.Sidebar()->IsDieCutter(), c.dieCutter);
        // The die-cutter framing differs from the vinyl one.
        if (std::string(c.client) == "toleno" && !c.dieCutter) tolenoVinyl = w.DeviceText();
        // This compares against the text saved by the earlier toleno vinyl row, so it only holds
        // in this table order.
        if (c.dieCutter) EXPECT_NE(w.DeviceText(), tolenoVinyl);
        const auto config = cut_core::LoadPluginConfig(context_.pluginConfigPath);
        // The expected texts come from a send without the window that reads the same configuration
        // file and store.
        const cut_core::PreparedJob prepared = cut_core::PrepareJob(w.Job(), cut_core::StoredJobSettings(config, *store_), cut_core::PrepareMode::Send);
        ASSERT_TRUE(prepared.ok) << prepared.error;
        EXPECT_FALSE(w.DeviceText().empty());
        EXPECT_EQ(w.DeviceText(), prepared.deviceText) << c.client << " " << c.dieCutter;
        // Each scan segment must match the prepared part at the same index, both its pre-move
        // command and its framed text.
        ASSERT_EQ(w.ScanSegments().size(), prepared.parts.size());
        for (std::size_t i = 0; i < prepared.parts.size(); ++i) {
            EXPECT_EQ(w.ScanSegments()[i].premoveCommand, prepared.parts[i].premoveCommand);
            EXPECT_EQ(w.ScanSegments()[i].framedText, prepared.parts[i].framedText);
        }
        // The scan-and-cut job yields two segments, and its preview is checked for page placement
        // instead of against the device text.
        if (w.Job().isScanAndCut) {
            EXPECT_EQ(w.ScanSegments().size(), 2u);
            ExpectSegmentsInPlace(w.PreviewText());
        } else {
            EXPECT_NE(w.PreviewText(), w.DeviceText());  // the path-format preview
        }
        EXPECT_TRUE(w.Preview()->Model().HasMoves());
        // No box may appear for any client or machine type, so every case converts cleanly.
        EXPECT_TRUE(presenter_.boxes.empty());
    }
}

TEST_F(WindowTest, CutByColourSwitchReplacesTheDeviceText) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    const std::string byDefault = w.DeviceText();
    w.Sidebar()->ColorPanel()->CutByColourSwitch()->click();
    Pump();
    const auto config = cut_core::LoadPluginConfig(context_.pluginConfigPath);
    // The expected text is rebuilt by hand. It uses stored tool settings, the job's colour rows
    // and ConvertByColor, then wraps the result with the brevan adapter and a default context.
    const auto tools = cut_core::LoadStoredToolSettings(*store_, config);
    const auto rows = cut_core::BuildColorRows(w.Job(), config);
    // The Logo job yields two colour rows.
    ASSERT_EQ(rows.size(), 2u);
    const cut_core::ConversionResult byColor = cut_core::ConvertByColor(w.Job(), rows, tools.snapshot, 0, false);
    ASSERT_TRUE(byColor.ok) << byColor.error;
    const std::string expected =
        cut_core::AdapterForClient(cut_core::kClientBrevan).WrapDeviceText(byColor.deviceText, cut_core::AdapterContext{});
    EXPECT_EQ(w.DeviceText(), expected);
    EXPECT_NE(w.DeviceText(), byDefault);

    // A second click turns cutting by colour off again, and the window goes back to the default
    // conversion.
    w.Sidebar()->ColorPanel()->CutByColourSwitch()->click();
    Pump();
    EXPECT_EQ(w.DeviceText(), byDefault);
}

TEST_F(WindowTest, MovingAColourRowChangesTheCuttingOrder) {
    // With toleno the device text holds plain PU coordinates, which the position searches below
    // rely on.
    UsePluginConfig("toleno");  // a readable device text, colour by colour
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    w.Sidebar()->ColorPanel()->CutByColourSwitch()->click();
    Pump();
    cut_ui::CutByColorPanel* colors = w.Sidebar()->ColorPanel();
    ASSERT_EQ(colors->GetColorRows().size(), 2u);
    ASSERT_EQ(colors->GetColorRows()[0].colorKey, "#ff0000");
    // Red first: paths a and c (x from 0 and 100 mm), then blue b (50 mm).
    const std::string redFirst = w.DeviceText();
    // Coordinates are 40 units per mm. "PU0,0;" marks path a at 0 mm, ",2000;" marks b at 50 mm
    // and ",4000;" marks c at 100 mm, so their positions in the text show the cutting order.
    const std::size_t a = redFirst.find("PU0,0;"), b = redFirst.find(",2000;"), c = redFirst.find(",4000;");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, c);
    EXPECT_LT(c, b);

    // Row 1 is blue. Moving it up swaps the two rows, so blue's path b is cut first and then red's
    // a and c.
    colors->List()->selectRow(1);
    colors->MoveUpButton()->click();
    Pump();
    ASSERT_EQ(colors->GetColorRows()[0].colorKey, "#0000ff");
    const std::string blueFirst = w.DeviceText();
    // After the move the order is b, then a, then c: the text follows the row order, not the path
    // order.
    EXPECT_LT(blueFirst.find(",2000;"), blueFirst.find("PU0,0;"));
    EXPECT_LT(blueFirst.find("PU0,0;"), blueFirst.find(",4000;"));
}

TEST_F(WindowTest, TheSelectedToolCarrierIsTheOneWhoseCommandIsSent) {
    UsePluginConfig("toleno");
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    cut_ui::ToolSettingsPanel* tools = w.Sidebar()->ToolSettings();
    // Controls are looked up by their panel ids, and the casts fail to null if the widget type
    // differs.
    auto* carriers = qobject_cast<QComboBox*>(tools->Control(cut_ui::ToolSettingsPanel::kCarrierList));
    auto* command = qobject_cast<QCheckBox*>(tools->Control(cut_ui::ToolSettingsPanel::kToolCommandCheck));
    ASSERT_NE(carriers, nullptr);
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(carriers->count(), 2);
    carriers->setCurrentIndex(1);
    // click() toggles the check box, so it is clicked only when unchecked. This makes the tool
    // command end up on whatever the stored state was.
    if (!command->isChecked()) command->click();
    Pump();
    ASSERT_EQ(tools->CurrentCarrier(), "toolcarrier2");
    // rfind with position 0 only matches at the very start, so this checks that the text begins
    // with "IN;SP2;" once the second carrier is chosen.
    EXPECT_EQ(w.DeviceText().rfind("IN;SP2;", 0), 0u) << w.DeviceText().substr(0, 40);
    // A send without the window takes the same stored choice.
    const auto config = cut_core::LoadPluginConfig(context_.pluginConfigPath);
    // The headless send reads the carrier and the command choice from the store, so matching texts
    // show the panel stored them.
    EXPECT_EQ(cut_core::PrepareJob(w.Job(), cut_core::StoredJobSettings(config, *store_), cut_core::PrepareMode::Send)
                  .deviceText,
              w.DeviceText());
}

// The die-cutter choice makes the window convert the job's page paths; when
// those do not convert, the warning comes and the last good texts stay, so
// Save still writes them.
TEST_F(WindowTest, FailedRebuildKeepsTheLastGoodTexts) {
    UsePluginConfig("toleno");
    // The extra "pagePaths" entry has the path data "Z" alone. It is only used once the die cutter
    // is chosen, so the window opens with good default texts first.
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo", R"( "pagePaths": [ { "id": "p", "d": "Z" } ],)")));
    const std::string good = w.DeviceText();
    const std::string goodPreview = w.PreviewText();
    ASSERT_FALSE(good.empty());
    ASSERT_TRUE(presenter_.boxes.empty());

    // The die-cutter radio is looked up through the connection panel by its id.
    auto* die = qobject_cast<QRadioButton*>(
        w.Sidebar()->Connection()->Control(cut_ui::ConnectionPanel::kDieCutterRadio));
    ASSERT_NE(die, nullptr);
    die->click();
    Pump();
    ASSERT_TRUE(w.Sidebar()->IsDieCutter());
    // Switching to the die cutter triggers a rebuild that fails. The warning box appears, and both
    // texts stay as they were before the switch.
    ASSERT_FALSE(presenter_.boxes.empty());
    EXPECT_EQ(presenter_.boxes.back().text, "Failed to convert cut job to HPGL.");
    EXPECT_EQ(presenter_.boxes.back().icon, Icon::Warning);
    EXPECT_EQ(w.DeviceText(), good);
    EXPECT_EQ(w.PreviewText(), goodPreview);

    // Neither saved nor cut: the texts kept are those of other settings (the
    // stored port type is USB without a device: a connect attempt would say so).
    presenter_.savePath = QString::fromStdString((dir_ / "kept.plt").string());
    std::size_t boxes = presenter_.boxes.size();
    w.SaveAsPlt();
    Pump();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "kept.plt"));
    EXPECT_TRUE(presenter_.saveRequests.empty());
    // Exactly one new box is shown: the save is refused with the same conversion warning.
    ASSERT_EQ(presenter_.boxes.size(), boxes + 1);
    EXPECT_EQ(presenter_.boxes.back().text, "Failed to convert cut job to HPGL.");

    boxes = presenter_.boxes.size();
    // StartCut refuses in the same way. The log shows it stopped at the conversion step.
    w.StartCut();
    Pump();
    EXPECT_FALSE(w.IsCutting());
    ASSERT_EQ(presenter_.boxes.size(), boxes + 1);
    EXPECT_EQ(presenter_.boxes.back().text, "Failed to convert cut job to HPGL.");
    const std::string log = ToolLog();
    EXPECT_NE(log.find("StartCut: conversion failed, abort"), std::string::npos) << log;
    EXPECT_EQ(log.find("StartCut: connect failed"), std::string::npos);
}

TEST_F(WindowTest, SaveWritesTheDeviceTextOrSaysWhyNot) {
    cut_core::SetCurrentLanguage(Language::Chinese);  // the two failures differ in Chinese only
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    ASSERT_FALSE(w.DeviceText().empty());
    // Boxes from creation are cleared so each check below counts only what SaveAsPlt shows.
    presenter_.boxes.clear();

    // Cancelled: nothing happens.
    w.SaveAsPlt();
    ASSERT_EQ(presenter_.saveRequests.size(), 1u);
    // The dialog proposes the document's name.
    EXPECT_EQ(presenter_.saveRequests[0], "Logo.plt|HPGL Files (*.plt)|plt");
    EXPECT_TRUE(presenter_.boxes.empty());

    // An empty box text marks a save that must succeed and write exactly the window's device text.
    struct Case {
        std::string path;
        const char* box;  // empty: success
    } cases[] = {
        {(dir_ / "out.plt").string(), ""},
        {(dir_ / "missing" / "out.plt").string(), "无法写入文件。"},
        {"/dev/full", "写入文件失败。"},
    };
    for (const auto& c : cases) {
        presenter_.boxes.clear();
        presenter_.savePath = QString::fromStdString(c.path);
        w.SaveAsPlt();
        if (std::string(c.box).empty()) {
            EXPECT_TRUE(presenter_.boxes.empty());
            EXPECT_EQ(window_test::ReadFile(c.path), w.DeviceText());
        } else {
            ASSERT_EQ(presenter_.boxes.size(), 1u) << c.path;
            EXPECT_EQ(presenter_.boxes[0].text.toStdString(), c.box);
            // Both failures use the Error icon, unlike the Warning shown for a failed conversion.
            EXPECT_EQ(presenter_.boxes[0].icon, Icon::Error);
        }
    }
}

// --- forwarded jobs ------------------------------------------------------------

TEST_F(WindowTest, ReloadReplacesTheJobAndLogs) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    const std::string before = w.DeviceText();
    // Write puts the file in the test directory and returns its path, which is later matched in
    // the log.
    const std::string path = Write("second.cutjob.json", R"({
  "schema": "ormelcut.cutjob.v1",
  "documentName": "Second",
  "unit": "mm",
  "language": "en",
  "paths": [ { "id": "x", "d": "M0 0 L10 0 L10 10 Z" } ]
})");
    // The reload returns true once the new job is loaded. The title, status, job and device text
    // all follow it.
    EXPECT_TRUE(w.ReloadJobFromPath(path));
    Pump();
    EXPECT_EQ(w.windowTitle(), "Cut Tool - Second");
    EXPECT_EQ(w.Job().documentName, "Second");
    EXPECT_EQ(w.Sidebar()->StatusText(), "Loaded 1 path(s), device not connected");
    EXPECT_NE(w.DeviceText(), before);
    // The reloaded text matches a send without the window, so the reload converts with the stored
    // settings.
    EXPECT_EQ(w.DeviceText(),
              cut_core::PrepareJob(w.Job(), cut_core::StoredJobSettings(cut_core::LoadPluginConfig(context_.pluginConfigPath), *store_), cut_core::PrepareMode::Send).deviceText);
    EXPECT_NE(ToolLog().find("ReloadJobFromPath loaded: " + path), std::string::npos);

    // A job in another language switches the window's texts.
    const std::string chinese = Write("third.cutjob.json", window_test::JobText("Third", "", "zh"));
    // No events are pumped after this reload, so the title and button texts change during the call
    // itself.
    EXPECT_TRUE(w.ReloadJobFromPath(chinese));
    EXPECT_EQ(w.windowTitle(), "切割工具 - Third");
    EXPECT_EQ(Control<QPushButton>(cut_ui::kIdCut)->text(), "切割");
}

TEST_F(WindowTest, ReloadOfAMissingJobKeepsTheCurrentOne) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    const std::string before = w.DeviceText();
    // A missing file makes the reload return false. The job, device text, title and log all show
    // the current job kept.
    EXPECT_FALSE(w.ReloadJobFromPath((dir_ / "nope.cutjob.json").string()));
    EXPECT_EQ(w.Job().documentName, "Logo");
    EXPECT_EQ(w.DeviceText(), before);
    EXPECT_EQ(w.windowTitle(), "Cut Tool - Logo");
    const std::string log = ToolLog();
    EXPECT_NE(log.find("ReloadJobFromPath failed: "), std::string::npos) << log;
    // The log has the failure line and no "loaded" line, so nothing of the failed job was taken
    // up.
    EXPECT_EQ(log.find("ReloadJobFromPath loaded"), std::string::npos);
}

// --- events and buttons ----------------------------------------------------------

TEST_F(WindowTest, PrivateEventsDriveProgressPlayButtonAndRebuild) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    auto* progress = Control<QProgressBar>(cut_ui::kIdProgress);
    // Progress comes from a send; one that arrives while none runs is stale
    // (the send it belonged to has ended) and leaves the bar at 0. The send
    // tests watch the bar move during a send.
    QCoreApplication::postEvent(&w, new cut_ui::ValueEvent(cut_ui::kEventProgress, 40));
    Pump();
    EXPECT_EQ(progress->value(), 0);
    // The reset event carries no value, and the bar stays at 0.
    QCoreApplication::postEvent(&w, new cut_ui::ValueEvent(cut_ui::kEventProgressReset));
    Pump();
    EXPECT_EQ(progress->value(), 0);

    auto* play = Control<QPushButton>(cut_ui::kIdPlayPause);
    // Clicking Play starts the preview animation, and the button text becomes "Pause".
    play->click();
    EXPECT_TRUE(w.Preview()->IsPlaying());
    EXPECT_EQ(play->text(), "Pause");
    // A settings change converts again, which stops the animation.
    for (int type : {cut_ui::kEventToolSettingsChanged, cut_ui::kEventConnectionSettingsChanged}) {
        // The animation is restarted before each event, so each event type is shown to stop it on
        // its own.
        w.Preview()->Play();
        QCoreApplication::postEvent(&w, new cut_ui::ValueEvent(type));
        Pump();
        EXPECT_FALSE(w.Preview()->IsPlaying()) << type;
    }
    // The preview's end-of-animation report refreshes the button.
    play->click();
    ASSERT_EQ(play->text(), "Pause");
    // The preview is paused directly. The posted refresh event then brings the button text in line
    // with the preview's state.
    w.Preview()->Pause();
    // The refresh is a plain QEvent whose type is the custom value cast to QEvent::Type.
    QCoreApplication::postEvent(&w, new QEvent(static_cast<QEvent::Type>(cut_ui::kEventRefreshPlayButton)));
    Pump();
    EXPECT_EQ(play->text(), "Play");
    play->click();
    // Reset stops a running animation and also sets the button back to "Play".
    Control<QPushButton>(cut_ui::kIdReset)->click();
    EXPECT_FALSE(w.Preview()->IsPlaying());
    EXPECT_EQ(play->text(), "Play");
}

TEST_F(WindowTest, CloseWhileIdleAsksNothing) {
    MainWindow& w = Open(LoadJob(window_test::JobText("Logo")));
    w.show();
    // Closing while no cut runs hides the window without asking any question.
    Control<QPushButton>(cut_ui::kIdClose)->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(presenter_.questions.empty());
}

}  // namespace

namespace {

// Two windows (two log-ins of one user) change different settings; closing
// them in either order keeps both changes: a window writes what its user
// changed, when it changes, and nothing else on close.
TEST_F(WindowTest, TwoWindowsKeepEachOthersChangesWhenTheyClose) {
    const cut_core::CutJob job = LoadJob(window_test::JobText("Logo"));
    // Both windows share context_ and thus one store, as two log-ins of one user would.
    auto first = cut_ui::CreateMainWindow(context_, job, "", "");
    auto second = cut_ui::CreateMainWindow(context_, job, "", "");
    ASSERT_TRUE(first && second);
    Pump();
    auto* panel = first->findChild<cut_ui::ConnectionPanel*>();
    ASSERT_NE(panel, nullptr);
    auto* baud = qobject_cast<QComboBox*>(panel->Control(cut_ui::ConnectionPanel::kBaudRateList));
    ASSERT_NE(baud, nullptr);
    // findText returns -1 when "19200" is missing, so the ASSERT stops the test before setting an
    // invalid index.
    const int at19200 = baud->findText("19200");
    ASSERT_GE(at19200, 0);
    baud->setCurrentIndex(at19200);
    auto* modes = qobject_cast<QComboBox*>(second->Control(cut_ui::kIdCutMode));
    ASSERT_NE(modes, nullptr);
    // The new index is always the one that differs from the current one, so the change is real
    // whatever mode was stored.
    modes->setCurrentIndex(modes->currentIndex() == 1 ? 0 : 1);
    const int mode = modes->currentIndex();
    Pump();
    // The first window closes first. The second window's close must not write its own unchanged
    // baud rate over the first window's 19200.
    first.reset();
    second.reset();
    Pump();
    cut_core::ConnectionSettings stored;
    // Both changes are read back from the one store: the first window's baud rate and the second
    // window's cut mode.
    ASSERT_TRUE(cut_core::LoadConnectionSettingsFromRegistry(*store_, stored));
    EXPECT_EQ(stored.baudRate, 19200u);
    int storedMode = -1;
    ASSERT_TRUE(cut_core::LoadPathOptimizationMode(*store_, storedMode));
    EXPECT_EQ(storedMode, mode);
}

}  // namespace
