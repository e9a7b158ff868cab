// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "config/settings.h"
#include "config/settings_store.h"
#include "cutjob/cut_job.h"
#include "ui/texts.h"

namespace {

using namespace cut_core;
namespace fs = std::filesystem;

// Taken before any test can settle the language.
const Language kLanguageAtStart = CurrentLanguage();

// kLanguageAtStart is a namespace-scope constant, so it is set during static initialisation,
// before main and before any test body runs. This test therefore sees the default language
// whatever later tests pass to SetCurrentLanguage, and that default must be Chinese.
TEST(Texts, StartsInChineseBeforeTheLanguageIsSettled) {
    EXPECT_EQ(kLanguageAtStart, Language::Chinese);
}

// Spot-checks ten rows of the text table in all three columns. The integer overload of TextIn
// takes a language index: 0 is Chinese, 1 English and 2 Portuguese.
TEST(Texts, SampleEntriesInEachLanguage) {
    struct E {
        int key;
        const char* zh;
        const char* en;
        const char* pt;
    };
    // Rows are looked up by bare integer here, so these numbers pin the table order. The
    // printf-style %u and the embedded \n newlines must come through unchanged in every language.
    const E entries[] = {
        {0, "Ormel Cut", "Ormel Cut", "Ormel Cut"},
        {3, "切割工具 - 巡边切割 - ", "Cut Tool - Edge Cutting - ", "Ferramenta de Corte - Corte de Borda - "},
        {19, "USB 硬件 ID", "Hardware ID", "ID do Hardware USB"},
        {23, "COM 端口", "Port", "Porta"},
        {38, "已加载 %u 条路径，设备未连接", "Loaded %u path(s), device not connected",
         "%u caminho(s) carregado(s), dispositivo não conectado"},
        {55, "滚轮缩放 | 拖拽平移 | 双击适应窗口 | 单击选择子路径",
         "Wheel zoom | Drag pan | Dbl-click fit | Click to select sub-path",
         "Roda: zoom | Arrastar: mover | Duplo clique: ajustar | Clique: selecionar sub-caminho"},
        {58, "默认（按路径顺序）", "Default (path order)", "Predefinição (ordem do traço)"},
        {63, "切割正在进行，确定要关闭吗？", "Cutting is in progress. Close anyway?",
         "Corte em andamento. Deseja fechar mesmo assim?"},
        {87, "用法:\normelcut-tool.exe --job <cutjob.json>", "Usage:\normelcut-tool.exe --job <cutjob.json>",
         "Uso:\normelcut-tool.exe --job <cutjob.json>"},
        {93, "下移", "Move Down", "Mover para Baixo"},
    };
    for (const auto& e : entries) {
        EXPECT_EQ(TextIn(0, e.key), e.zh) << e.key;
        EXPECT_EQ(TextIn(1, e.key), e.en) << e.key;
        EXPECT_EQ(TextIn(2, e.key), e.pt) << e.key;
        // A language index outside 0..2, whether too large (7) or negative (-1), falls back to the
        // English column instead of giving empty text.
        EXPECT_EQ(TextIn(7, e.key), e.en) << e.key;
        EXPECT_EQ(TextIn(-1, e.key), e.en) << e.key;
    }
}

// Checks table rules a translator could break: no empty cell, empty text outside the table, a
// trailing space on the prefix rows, and which rows must share text in which language.
TEST(Texts, TableShape) {
    for (int lang = 0; lang < 3; ++lang) {
        // Every row below kTextKeyCount must be filled in every language, since an empty cell
        // would show as a blank label.
        for (int k = 0; k < kTextKeyCount; ++k) EXPECT_FALSE(TextIn(lang, k).empty()) << lang << "/" << k;
        // Unlike a bad language index, a bad row gives an empty string in every language, both for
        // 94 and for -1.
        EXPECT_EQ(TextIn(lang, 94), "");
        EXPECT_EQ(TextIn(lang, -1), "");
        // Rows 1 to 3 end in a space because they are prefixes that other text is appended to, as
        // row 3 "Cut Tool - Edge Cutting - " shows. Without the space the joined words would run
        // together.
        for (int k : {1, 2, 3}) EXPECT_EQ(TextIn(lang, k).back(), ' ');
        // Rows 15 and 62 hold the same text in all three languages ("Speed" in English, as the
        // name test below shows), so only their row tells them apart.
        EXPECT_EQ(TextIn(lang, 15), TextIn(lang, 62));
    }
    // Rows 43 and 61 are equal in Chinese and English but must differ in Portuguese, so folding
    // them into one row would lose the Portuguese wording.
    for (int lang : {0, 1}) EXPECT_EQ(TextIn(lang, 43), TextIn(lang, 61));
    EXPECT_NE(TextIn(2, 43), TextIn(2, 61));
    // The other way round: rows 52/90 and 80/81 match in English and Portuguese but must differ in
    // Chinese.
    for (int lang : {1, 2}) {
        EXPECT_EQ(TextIn(lang, 52), TextIn(lang, 90));
        EXPECT_EQ(TextIn(lang, 80), TextIn(lang, 81));
    }
    EXPECT_NE(TextIn(0, 52), TextIn(0, 90));
    EXPECT_NE(TextIn(0, 80), TextIn(0, 81));
}

// Code reaches the table by name only: a name that slipped to another row
// would show that row's text.
TEST(Texts, NamesKeepTheirRows) {
    // Each entry pairs a TextKey name with the row number it must cast to and its English text, so
    // both the enum value and the looked-up string are checked.
    struct E {
        TextKey key;
        int row;
        const char* en;
    };
    const E entries[] = {
        {TextKey::ProgramName, 0, "Ormel Cut"},
        {TextKey::WindowTitle, 2, "Cut Tool - "},
        {TextKey::ScanCutButton, 4, "Edge Cutting"},
        {TextKey::ToolSpeed, 15, "Speed"},
        {TextKey::PortTypeUsb, 20, "USB Print Port"},
        {TextKey::ComPort, 23, "Port"},
        {TextKey::FlowNone, 32, "None"},
        {TextKey::StatusLoaded, 38, "Loaded %u path(s), device not connected"},
        {TextKey::SendComplete, 41, "Cut data sent successfully."},
        {TextKey::CutButton, 43, "Cut"},
        {TextKey::PreviewHint, 55, "Wheel zoom | Drag pan | Dbl-click fit | Click to select sub-path"},
        {TextKey::CutGroup, 61, "Cut"},
        {TextKey::PlaySpeed, 62, "Speed"},
        {TextKey::SelectUsbId, 66, "Please select a USB hardware ID."},
        {TextKey::UnknownConnection, 76, "Unknown connection type."},
        {TextKey::FileOpenFailed, 80, "Failed to write file."},
        {TextKey::ConvertFailed, 84, "Failed to convert cut job to HPGL."},
        {TextKey::Usage, 87, "Usage:\normelcut-tool.exe --job <cutjob.json>"},
        {TextKey::CutByColourTab, 88, "Cut by Color"},
        {TextKey::MoveDown, 93, "Move Down"},
    };
    for (const auto& e : entries) {
        // The enum's integer value is the row index. Renumbering the enum without moving the table
        // rows, or the reverse, fails here.
        EXPECT_EQ(static_cast<int>(e.key), e.row) << e.en;
        EXPECT_EQ(TextIn(1, e.key), e.en) << e.row;
    }
    // TextKey::Count must equal the row count, so a new row needs a new name before Count, and a
    // new name needs a row.
    EXPECT_EQ(static_cast<int>(TextKey::Count), kTextKeyCount);
    // Count itself lies past the last row, so the TextKey overload also gives empty text for it.
    EXPECT_EQ(TextIn(1, TextKey::Count), "");
    // By name and by row, in the current language and in a given one alike.
    for (Language lang : {Language::Chinese, Language::English, Language::Portuguese}) {
        // Text reads the current language set here, while TextIn takes an explicit one. The inner
        // loop checks that both TextKey overloads agree with the integer lookup for every row.
        // This relies on Language casting to 0, 1 and 2 in the same order as the table columns.
        SetCurrentLanguage(lang);
        for (int k = 0; k < kTextKeyCount; ++k) {
            EXPECT_EQ(Text(static_cast<TextKey>(k)), TextIn(static_cast<int>(lang), k)) << k;
            EXPECT_EQ(TextIn(static_cast<int>(lang), static_cast<TextKey>(k)), TextIn(static_cast<int>(lang), k)) << k;
        }
    }
    // Restores the startup default so the Portuguese set by the last pass does not carry into
    // later tests in the process.
    SetCurrentLanguage(Language::Chinese);
}

// ExtraText is a second key set with its own Count. Each entry must exist in all three languages
// and carry exactly the numbered placeholders %1..%n that callers fill in.
TEST(Texts, AddedTextsExistInEveryLanguageWithTheirPlaceholder) {
    for (int lang = 0; lang < 3; ++lang) {
        for (int k = 0; k < static_cast<int>(ExtraText::Count); ++k) {
            const auto key = static_cast<ExtraText>(k);
            const std::string text = TextIn(lang, key);
            EXPECT_FALSE(text.empty()) << lang << "/" << k;
            // Every language names the same numbered values: %1 .. %n and no more.
            int count = 0;
            // The expected placeholder count per key. Any key not listed reaches the default
            // branch and must contain no numbered placeholder at all.
            switch (key) {
                case ExtraText::ShortcutTip: case ExtraText::Increase: case ExtraText::Decrease:
                // Of these four keys, MediaWidthTip takes two values and the other three take one.
                case ExtraText::MediaWidthTip: count = key == ExtraText::MediaWidthTip ? 2 : 1; break;
                case ExtraText::CutFromHereConfirm: count = 4; break;
                case ExtraText::ProductionUnusable: case ExtraText::PresetShipped: case ExtraText::PresetDeleteConfirm:
                case ExtraText::PresetNameTooLong: case ExtraText::PresetNameTaken: case ExtraText::PresetTooMany:
                case ExtraText::PresetNotUsable: count = 1; break;
                case ExtraText::JobWiderThanMedia: case ExtraText::WeedBoxWiderThanMedia: count = 2; break;
                case ExtraText::GridWiderThanMedia: count = 3; break;
                case ExtraText::SkippedText: case ExtraText::SkippedImage: case ExtraText::OpenFailed: count = 1; break;
                case ExtraText::HandoverBusy: case ExtraText::PresetNameShipped: case ExtraText::PresetModified:
                    count = 1;
                    break;
                case ExtraText::SkippedOther: count = 2; break;
                case ExtraText::CutsByColour: case ExtraText::SendingPercent: count = 1; break;
                case ExtraText::SendFailedAfter: case ExtraText::SendingTimeLeft: case ExtraText::CopyWiderThanMedia:
                    count = 2;
                    break;
                default: break;
            }
            // Checks %1 through %5: each %n up to count must appear and none above it. For
            // example, GridWiderThanMedia (count 3) must contain %1, %2 and %3 but neither %4 nor
            // %5. Five is enough because the largest listed count is CutFromHereConfirm's 4.
            for (int n = 1; n <= 5; ++n) {
                EXPECT_EQ(text.find("%" + std::to_string(n)) != std::string::npos, n <= count) << lang << "/" << k;
            }
        }
        // As with TextKey, the Count key lies past the table and gives an empty string.
        EXPECT_EQ(TextIn(lang, ExtraText::Count), "");
    }
    // The placeholder stays a literal %1 in every language. Chinese uses the full-width colon with
    // no space, while English and Portuguese use an ASCII colon and a space.
    EXPECT_EQ(TextIn(1, ExtraText::ShortcutTip), "Shortcut: %1");
    EXPECT_EQ(TextIn(0, ExtraText::ShortcutTip), "快捷键：%1");
    EXPECT_EQ(TextIn(2, ExtraText::ShortcutTip), "Atalho: %1");
}

// SkippedNotice turns a list of (element kind, count) pairs into one line per pair, in list order,
// joined by newlines with no trailing newline, in the current language.
TEST(Texts, SkippedNoticeHasOneLinePerKindInTheCurrentLanguage) {
    // Kinds are keyed by the element names "text", "image" and "foreignObject", and each kind has
    // its own reason wording.
    const std::vector<cut_core::SkippedElements> skipped = {{"text", 2}, {"image", 1}, {"foreignObject", 3}};
    SetCurrentLanguage(Language::English);
    EXPECT_EQ(SkippedNotice(skipped),
              "2 text element(s) skipped: convert text to paths first\n"
              "1 image element(s) skipped: bitmaps cannot be cut, trace them to paths first\n"
              "3 foreignObject element(s) skipped: they hold no paths to cut");
    SetCurrentLanguage(Language::Chinese);
    // The Chinese sentence puts the count in the middle and uses the full-width colon. A single
    // entry gives one line with no newline.
    EXPECT_EQ(SkippedNotice({{"text", 4}}), "已跳过 4 个文字元素：请先将文字转换为路径");
    SetCurrentLanguage(Language::Portuguese);
    EXPECT_EQ(SkippedNotice({{"image", 1}}),
              "1 elemento(s) de imagem ignorado(s): imagens não podem ser cortadas, vetorize-as primeiro");
    // An empty list gives an empty string, with no header and no newline.
    EXPECT_EQ(SkippedNotice({}), "");
    // Leaves English set so the Portuguese from the line above does not carry into later tests.
    SetCurrentLanguage(Language::English);
}

// Fixture for settling the language. Each test gets a fresh JSON settings store in a temporary
// folder and a system locale it can change, both reached through `sources`.
class Language_ : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes running at the same time apart.
        // remove_all clears anything left in that folder by an earlier run.
        dir = fs::temp_directory_path() / ("texts_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        store = std::make_unique<JsonSettingsStore>(dir);
        sources.store = store.get();
        // The lambda captures `this` and reads the member when called, so a test can change
        // systemLocale after SetUp and SettleLanguage sees the new value.
        sources.systemLocale = [this] { return systemLocale; };
    }
    void TearDown() override {
        fs::remove_all(dir);
        // Puts back Chinese, the default the first test in this file checks for.
        SetCurrentLanguage(Language::Chinese);
    }
    // Builds a job that carries only the language text and settles from it. Setting English first
    // makes every call start from the same current language, whatever the previous case left.
    Language Settle(const std::string& jobLanguage) {
        CutJob job;
        job.language = jobLanguage;
        SetCurrentLanguage(Language::English);
        SettleLanguage(&job, sources);
        return CurrentLanguage();
    }
    fs::path dir;
    std::unique_ptr<JsonSettingsStore> store;
    LanguageSources sources;
    // Default system locale. Tests that check the system fallback overwrite it before settling.
    std::string systemLocale = "en_US.UTF-8";
};

// The stored value (0) and the system locale (zh_CN) both point to Chinese, yet the job's own
// language text decides each case.
TEST_F(Language_, JobLanguageWins) {
    store->WriteDword(kOrmelDeskKey, "Language", 0);
    systemLocale = "zh_CN.UTF-8";
    // Names, codes and the digits 0..2 are accepted in any case. "zh-CN" is not recognised and
    // gives English, not the stored or system Chinese, so a job language that is present decides
    // even when it cannot be read.
    const std::pair<const char*, Language> cases[] = {
        {"PT", Language::Portuguese},   {"portuguese", Language::Portuguese}, {"2", Language::Portuguese},
        {"Chinese", Language::Chinese}, {"ZH", Language::Chinese},            {"0", Language::Chinese},
        {"en", Language::English},      {"zh-CN", Language::English},         {"1", Language::English},
    };
    for (auto [text, lang] : cases) EXPECT_EQ(Settle(text), lang) << text;
}

// With an empty job language, a stored DWORD from 0 to 2 decides. An out-of-range DWORD (3) or a
// value stored as a string ("0") is ignored, and the system locale decides.
TEST_F(Language_, StoredLanguageThenSystem) {
    systemLocale = "pt_BR.UTF-8";
    // Nothing is stored yet, so the pt_BR system locale gives Portuguese.
    EXPECT_EQ(Settle(""), Language::Portuguese);
    store->WriteDword(kOrmelDeskKey, "Language", 3);
    EXPECT_EQ(Settle(""), Language::Portuguese);
    store->WriteString(kOrmelDeskKey, "Language", "0");
    EXPECT_EQ(Settle(""), Language::Portuguese);
    store->WriteDword(kOrmelDeskKey, "Language", 0);
    EXPECT_EQ(Settle(""), Language::Chinese);
    store->WriteDword(kOrmelDeskKey, "Language", 1);
    EXPECT_EQ(Settle(""), Language::English);
    SetCurrentLanguage(Language::Portuguese);
    // A null job is accepted and treated like an empty job language: the stored 1 gives English,
    // replacing the Portuguese set just before.
    SettleLanguage(nullptr, sources);
    EXPECT_EQ(CurrentLanguage(), Language::English);
}

// Only the primary-language part of the locale counts, and it must be exactly zh or pt in any
// case. A longer subtag such as "zhx", another language, C, POSIX or an empty name all give
// English.
TEST(LanguageFromLocale, PrimaryLanguageDecides) {
    const std::pair<const char*, Language> cases[] = {
        {"zh_CN.UTF-8", Language::Chinese}, {"zh_TW", Language::Chinese},  {"ZH", Language::Chinese},
        {"pt_BR.UTF-8", Language::Portuguese}, {"pt_PT@euro", Language::Portuguese}, {"pt", Language::Portuguese},
        {"C", Language::English},           {"POSIX", Language::English},  {"", Language::English},
        {"de_DE", Language::English},       {"zhx", Language::English},
    };
    for (auto [name, lang] : cases) EXPECT_EQ(LanguageFromLocaleName(name), lang) << name;
}

// LabelWithColon strips every trailing ASCII and full-width colon, then appends exactly one colon
// of the current language: full-width for Chinese, ASCII otherwise.
TEST(LabelWithColon, OneColonOfTheCurrentLanguage) {
    SetCurrentLanguage(Language::Chinese);
    EXPECT_EQ(LabelWithColon(Text(TextKey::CutMode)), "切割模式：");
    EXPECT_EQ(LabelWithColon("端口:"), "端口：");
    EXPECT_EQ(LabelWithColon("端口：:："), "端口：");
    // A label made only of colons gives empty text, like an empty label, rather than a lone colon.
    EXPECT_EQ(LabelWithColon("：:"), "");
    EXPECT_EQ(LabelWithColon(""), "");
    SetCurrentLanguage(Language::English);
    EXPECT_EQ(LabelWithColon(Text(TextKey::CutMode)), "Cut mode:");
    EXPECT_EQ(LabelWithColon("Port："), "Port:");
    // Only trailing colons are touched; the colon inside "a: b" stays.
    EXPECT_EQ(LabelWithColon("a: b::"), "a: b:");
    SetCurrentLanguage(Language::Portuguese);
    EXPECT_EQ(LabelWithColon(Text(TextKey::CutMode)), "Modo de corte:");
    SetCurrentLanguage(Language::Chinese);
}

}  // namespace
