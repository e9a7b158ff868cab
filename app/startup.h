// SPDX-License-Identifier: MIT
// Start-up of ormelcut-tool: command line, logs, job loading, the one
// conversion, then the export file or the window. Kept apart from main() so
// tests run it in-process with their own folders and settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cutjob/cut_job.h"

namespace cut_core {
class ISettingsStore;
struct ConfigPlaces;
}

namespace cut_app {

// The windowed half of start-up. A build without a window has none, and its
// interactive mode says so and exits 1.
class IInteractiveShell {
public:
    // Unavailable: no private place for the lock (the shell has said why).
    enum class Instance { Acquired, OtherRunning, Unavailable };
    virtual ~IInteractiveShell() = default;
    // Takes the per-user single-instance lock.
    virtual Instance AcquireInstance() = 0;
    // Hands the job to the running instance: 0 when it was found, else 1.
    virtual int ForwardJob(const std::string& jobPath) = 0;
    // DPI awareness, the interface DPI (from the requested --ui-dpi value), toolkit start.
    // False when there is no display to start on (the shell has said so).
    virtual bool PrepareUi(std::int32_t requestedDpi) = 0;
    // Owner-less error box with the "Ormel Cut" caption of the current language.
    virtual void ShowError(const std::string& text) = 0;
    // Creates the window and runs it; nothing when it could not be created.
    virtual std::optional<int> RunWindow(const cut_core::CutJob& job, const std::string& deviceText,
                                         const std::string& previewText) = 0;
    // Every exit path from PrepareUi on (also when it failed): icons, toolkit, lock.
    virtual void Shutdown() = 0;
};

struct ToolEnvironment {
    // Folder that takes the place of the system temp folder; none: the system's.
    std::optional<std::filesystem::path> tempRoot;
    // plugin_config.json to read; empty: the search of `configPlaces`.
    std::string pluginConfigPath;
    // Where plugin_config.json and the profiles are looked for; null: the process's.
    const cut_core::ConfigPlaces* configPlaces = nullptr;
    // User settings; null: the user's default store.
    cut_core::ISettingsStore* settings = nullptr;
    // System locale name for the language rule; empty: the process locale.
    std::function<std::string()> systemLocale;
    // Where command-line diagnostics go; null: std::cerr.
    std::ostream* err = nullptr;
    // Where --help, --version, --list-profiles and the "-" exports print; null: std::cout.
    std::ostream* out = nullptr;
    // Where "--job -" and "--send-file -" read; null: std::cin.
    std::istream* in = nullptr;
    // Whether `err` is a terminal (usage errors are told there, not in a box);
    // none: asked of the system when `err` is std::cerr.
    std::optional<bool> stderrIsTerminal;
    // Interactive mode; null in a build without a window.
    IInteractiveShell* shell = nullptr;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs the tool for `args` (entry 0 is the program) and returns the exit code.
int RunTool(const std::vector<std::string>& args, const ToolEnvironment& env = {});

// Writes the export file: beside `path` and renamed over it once complete,
// so a failed write (a full disk, a file-size limit) leaves the old file;
// false when the file cannot be written whole.
bool WriteExportFile(const std::filesystem::path& path, std::string_view text);
// The same, or to `out` for the path "-".
bool WriteExportTo(const std::string& path, std::string_view text, std::ostream& out);

}  // namespace cut_app
