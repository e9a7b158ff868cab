// SPDX-License-Identifier: MIT
// Interface texts in three languages and the rule that picks the language.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cut_core {

struct CutJob;
struct SkippedElements;
class ISettingsStore;

enum class Language : int { Chinese = 0, English = 1, Portuguese = 2 };

// The numbered table's entries, named after what they say or where they are
// shown. Each value is its row in the tables of texts.cpp: never reorder.
enum class TextKey : int {
    ProgramName = 0,        // "Ormel Cut": the caption of message boxes
    ProgramTitlePrefix,     // "Ormel Cut - "
    WindowTitle,            // "Cut Tool - ", the document's name follows
    ScanCutWindowTitle,     // "Cut Tool - Edge Cutting - "
    ScanCutButton,          // "Edge Cutting": the Cut button of a scan-and-cut job
    ConnectionTab,
    ToolSettingsTab,
    ToolSelection,          // the carrier group, list and column
    CompensationSettings,
    SharpCornerCompensation,
    OvercutCompensation,
    SlopeCompensation,
    ToolCommand,
    ToolParameters,
    Pressure,
    ToolSpeed,
    ToolCarrier1,
    ToolCarrier2,
    PortType,
    HardwareId,
    PortTypeUsb,            // the port type list's items, in its order
    PortTypeCom,
    PortTypeTcp,
    ComPort,                // the serial port's label
    BaudRate,
    FlowControl,
    TcpHost,
    TcpPort,
    RefreshDevices,
    DeviceType,
    VinylCutter,
    DieCutter,
    FlowNone,               // the flow control list's items, in its order
    FlowHardware,
    FlowSoftware,
    Status,
    NotConnected,
    DeviceNotConnected,     // the status before anything happened
    StatusLoaded,           // "%u" paths loaded, device not connected
    StatusSending,
    StatusSendStartFailed,
    SendComplete,
    SendFailedOrCancelled,
    CutButton,
    CancelSendButton,
    PlayButton,
    PauseButton,
    ResetButton,
    FitButton,
    SaveButton,
    CloseButton,
    Document,
    Paths,
    Hpgl,
    Unit,
    PreviewHint,            // the preview's mouse hint line
    NoCutData,              // the empty preview
    CutMode,
    CutModeDefault,
    CutModeAuto,
    PreviewGroup,
    CutGroup,               // "Cut" as a group's title
    PlaySpeed,              // the label of the preview's speed trackbar
    CloseWhileCutting,
    ConnectionPanelFailed,
    PreviewParseFailed,
    SelectUsbId,            // SendController's connect failures, up to UnknownConnection
    UsbInitFailed,
    UsbConnectFailed,
    SelectComPort,
    ComInitFailed,
    ComConnectFailed,
    EnterTcpHost,
    InvalidTcpPort,
    TcpInitFailed,
    TcpConnectFailed,
    UnknownConnection,
    SendStartFailed,
    SentToDevice,
    SendFailedCheckConnection,
    FileOpenFailed,         // a file to save to could not be opened
    FileWriteFailed,        // writing it failed
    FileSaved,
    LoadFailed,
    ConvertFailed,
    ColourConvertFailed,    // the cut-by-colour conversion
    WindowFailed,
    Usage,
    CutByColourTab,
    ColourColumn,
    PathsColumn,
    ToolForColour,          // the editor of the selected colour's carrier
    MoveUp,
    MoveDown,
    Count
};
inline constexpr int kTextKeyCount = static_cast<int>(TextKey::Count);

// Process-wide; starts as Chinese until settled.
Language CurrentLanguage();
void SetCurrentLanguage(Language language);

// UTF-8 text of `key` in the current language.
std::string Text(TextKey key);
// The same in a given language (index 0 Chinese, 2 Portuguese, other English).
std::string TextIn(int languageIndex, TextKey key);
// By row number, for walking the whole table; empty outside 0..93.
std::string TextIn(int languageIndex, int key);

// Where SettleLanguage looks after the job. Empty members use the defaults:
// the user's default settings store and the system locale name.
struct LanguageSources {
    ISettingsStore* store = nullptr;
    std::function<std::string()> systemLocale;
};

// Texts this program adds to the numbered table: the shortcut hint of the
// tooltips and the names a screen reader announces for controls that show no
// text of their own. Kept apart so keys 0..93 keep their numbers and texts.
// "%1" stands for the key name or the field's label.
enum class ExtraText : int {
    ShortcutTip,   // "Shortcut: %1"
    Increase,      // "Increase %1" (the up arrow beside a field)
    Decrease,      // "Decrease %1" (the down arrow)
    SendProgress,  // the progress bar
    PreviewSpeed,  // the animation speed trackbar
    // The production tab, cutting from a chosen path, material presets.
    // "%1", "%2", ... stand for the numbers or names the text quotes.
    ProductionTab,
    CopiesGroup,
    CopyCount,
    CopyGap,
    MediaWidth,
    MediaWidthTip,         // "%1" mm, "%2" where that default comes from
    MediaWidthFromFamily,
    MediaWidthBuiltIn,
    WeedingGroup,
    WeedBox,
    WeedLines,
    WeedMargin,
    Passes,
    TestCutGroup,
    TestCutAcross,
    TestCutAlong,
    TestCutButton,
    CutFromHere,
    CutFromHereConfirm,    // path %1 of %2, %3 paths, %4 m
    ProductionUnusable,    // "%1": one of the problems below
    JobWiderThanMedia,     // %1 job, %2 media (mm)
    GridWiderThanMedia,    // %1 columns, %2 needed, %3 media (mm)
    WeedBoxWiderThanMedia, // %1 box, %2 media (mm)
    NotForScanAndCut,
    NoColourForPath,
    StalePath,
    PresetGroup,
    PresetNone,
    PresetShipped,         // "%1": the preset's name
    PresetSave,
    PresetRename,
    PresetDelete,
    PresetNamePrompt,
    PresetDeleteConfirm,   // "%1": name
    PresetNameEmpty,
    PresetNameTooLong,     // "%1": the limit
    PresetNameUnprintable,
    PresetNameEdgeSpace,
    PresetNameTaken,       // "%1": name
    PresetTooMany,         // "%1": the limit
    PresetStoreFailed,
    PresetNotUsable,       // "%1": name
    // A drawing's elements left out of its job ("%1" the count, "%2" the kind).
    SkippedText,   // "%1 text element(s) skipped: convert text to paths first"
    SkippedImage,  // "%1 image element(s) skipped: ..."
    SkippedOther,  // "%1 %2 element(s) skipped: ..."
    NothingToCut,  // "The drawing has nothing to cut."
    OpenTitle,     // the title of the open dialog
    OpenFilter,    // the open dialog's filter name (the patterns follow it)
    OpenFailed,    // "%1 could not be loaded." (%1 the file's name)
    // A second start's job that the open window could not take: it is cutting.
    HandoverBusy,  // "%1": the job's path
    // A user preset may not take a shipped preset's name ("%1").
    PresetNameShipped,
    PresetModified,  // "%1 (modified)": the chosen preset after a value was changed
    // Cutting colour by colour is a choice of its own; the Cut row says which.
    CutByColourSwitch,
    CutsWholeJob,      // after the Cut row's title when the job is cut at once
    CutsByColour,      // after it when cut colour by colour; "%1": the number of colours
    Converting,        // while a conversion runs beside the window
    SendCancelled,     // cancelled by the user
    SendFailedAfter,   // "%1" of "%2" (sizes) reached the cutter
    SendingPercent,    // "%1" percent, before the rate is known
    SendingTimeLeft,   // "%1" percent, "%2" the time left
    FeedDirection,     // the preview's arrow along the media's feed
    CopyWiderThanMedia,  // %1 the job's width, %2 the media width (mm)
    Count
};
std::string Text(ExtraText key);
std::string TextIn(int languageIndex, ExtraText key);

// One line per kind of element a drawing's job left out, in the current
// language; empty when nothing was skipped.
std::string SkippedNotice(const std::vector<SkippedElements>& skipped);

// Job language, else the design application's "Language" value, else the system.
void SettleLanguage(const CutJob* job = nullptr);
void SettleLanguage(const CutJob* job, const LanguageSources& sources);

// Language from a system locale name like "zh_CN.UTF-8", "pt_BR", "C".
Language LanguageFromLocaleName(std::string_view locale);

// Strips trailing ':' and '：' and appends the current language's colon.
std::string LabelWithColon(std::string_view label);

}  // namespace cut_core
