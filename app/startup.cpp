#include "app/startup.h"

#include <cstdio>
#include <iostream>
#include <system_error>

#include "app/command_line.h"
#include "app/headless_send.h"
#include "config/plugin_config.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "conversion/engine_bridge.h"
#include "conversion/prepare_job.h"
#include "vexplot.h"
#include "log/logger.h"
#include "platform/file_sync.h"
#include "ui/texts.h"

namespace cut_app {
namespace {

constexpr int kTextUsage = 87;
constexpr int kTextLoadFailed = 83;
constexpr int kTextConvertFailed = 84;
constexpr int kTextWindowFailed = 86;

constexpr const char* kCliUsage =
    "Usage:\n"
    "ormelcut-tool --job <cutjob.json> [--export-plt <output.plt>] [--ui-dpi <dpi>]\n"
    "ormelcut-tool --job <cutjob.json> --send <tcp:HOST:PORT | serial:PORT[:BAUD] | usb:HARDWAREID>\n";

constexpr const char* kCliHelp =
    "\n"
    "  --job FILE          the cut job to load (required)\n"
    "  --export-plt FILE   convert without a window and write the preview text to FILE\n"
    "  --send TARGET       convert with the stored settings and send to the cutter;\n"
    "                      Ctrl-C cancels\n"
    "  --ui-dpi DPI        interface DPI of the window (72..480)\n"
    "  --help, --version   this text, the version\n"
    "\n"
    "--option=value works like --option value. Options the tool does not know are\n"
    "reported on stderr and otherwise ignored (the design application may pass\n"
    "options of its own). Exit status: 0 done, 1 failed, 2 usage error.\n";

// Runs the shell's Shutdown on every exit path once the UI was prepared.
class ShellGuard {
public:
    explicit ShellGuard(IInteractiveShell* shell) : shell_(shell) {}
    ~ShellGuard() {
        if (shell_) shell_->Shutdown();
    }
    ShellGuard(const ShellGuard&) = delete;
    ShellGuard& operator=(const ShellGuard&) = delete;

private:
    IInteractiveShell* shell_;
};

}  // namespace

bool WriteExportFile(const std::filesystem::path& path, std::string_view text) {
    return platform::ReplaceFileContents(path, text);
}

int RunTool(const std::vector<std::string>& given, const ToolEnvironment& env) {
    using namespace cut_core;
    std::ostream& err = env.err ? *env.err : std::cerr;
    std::ostream& out = env.out ? *env.out : std::cout;
    const std::vector<std::string> args = SplitAttachedValues(given);

    // Asked from a terminal or a script: answered there, no window, no box.
    if (HasFlag(args, "--help") || HasFlag(args, "-h")) {
        out << kCliUsage << kCliHelp;
        return kExitOk;
    }
    if (HasFlag(args, "--version")) {
        out << "ormelcut-tool " << vexplot_version() << "\n";
        return kExitOk;
    }
    for (const std::string& unknown : UnknownOptions(args)) {
        err << "ormelcut-tool: ignoring unknown option " << unknown << "\n";
    }

    SetSettingsRoot(kOrmelDeskSettingsRoot);

    const std::string jobPath = FindOption(args, "--job");
    const std::string exportPath = FindOption(args, "--export-plt");
    const bool exportMode = !exportPath.empty();

    // Headless sending: like export, no window and no single-instance lock.
    const std::string sendTarget = FindOption(args, "--send");
    if (!sendTarget.empty()) {
        if (jobPath.empty()) {
            err << kCliUsage;
            return kExitUsage;
        }
        HeadlessSendRequest request;
        request.jobPath = jobPath;
        request.target = sendTarget;
        request.pluginConfigPath = env.pluginConfigPath;
        request.settings = env.settings;
        request.tempRoot = env.tempRoot;
        request.err = env.err;
        return RunHeadlessSend(request);
    }
    IInteractiveShell* shell = exportMode ? nullptr : env.shell;

    if (!exportMode && !shell) {
        if (jobPath.empty()) {
            err << kCliUsage;
            return kExitUsage;
        }
        err << "ormelcut-tool: the cut tool window is not available in this build; "
               "convert the job without a window with --export-plt <output.plt>\n";
        return kExitFailure;
    }

    // The hand-over writes its tool-log lines before anything else runs.
    if (env.tempRoot) SetToolTempRoot(*env.tempRoot);

    if (shell) {
        switch (shell->AcquireInstance()) {
            case IInteractiveShell::Instance::Acquired: break;
            case IInteractiveShell::Instance::Unavailable: return kExitFailure;
            case IInteractiveShell::Instance::OtherRunning:
                if (jobPath.empty()) {
                    // The language is not settled yet: the first table.
                    shell->ShowError(TextIn(0, kTextUsage));
                    return kExitUsage;
                }
                return shell->ForwardJob(jobPath) == 0 ? kExitOk : kExitFailure;
        }
    }

    const std::int32_t requestedDpi = ParseDecimalInt(FindOption(args, "--ui-dpi"));
    ShellGuard guard(shell);
    if (shell && !shell->PrepareUi(requestedDpi)) {
        if (jobPath.empty()) {
            err << kCliUsage;
            return kExitUsage;
        }
        return kExitFailure;
    }

    const std::string tempFolder = GetToolTempFolder();
    if (!tempFolder.empty()) {
        // Export runs are scripted: keep their standard output free of log lines.
        if (exportMode) Logger::Instance().SetConsoleEcho(false);
        Logger::Instance().Initialize(tempFolder, LogLevel::Info, "cut-tool");
        LogEngineVersion();
    }

    ISettingsStore& store = env.settings ? *env.settings : DefaultSettingsStore();
    LanguageSources languageSources;
    languageSources.store = &store;
    languageSources.systemLocale = env.systemLocale;
    SettleLanguage(nullptr, languageSources);

    auto fail = [&](int textKey, const std::string& detail, int code) {
        if (shell) shell->ShowError(Text(textKey));
        else if (!detail.empty()) err << "ormelcut-tool: " << detail << "\n";
        return code;
    };

    if (jobPath.empty()) {
        if (shell) shell->ShowError(Text(kTextUsage));
        else err << kCliUsage;
        return kExitUsage;
    }

    AppendToolLog(exportMode ? "ormelcut-tool export-plt started" : "ormelcut-tool started");

    CutJob job = LoadCutJob(jobPath);
    SettleLanguage(&job, languageSources);
    if (!job.ok) {
        const std::string line = "Failed to load cut job: " + job.error;
        AppendToolLog(line);
        return fail(kTextLoadFailed, line, kExitFailure);
    }
    // An export only converts: the file's text, as large as the job, need not
    // stay beside the conversion.
    if (exportMode) std::string().swap(job.text);

    const PluginConfig config = LoadPluginConfig(env.pluginConfigPath);
    const JobSettings settings = ExportJobSettings(job, config, store);
    const PrepareMode mode = exportMode ? PrepareMode::Export : PrepareMode::Window;
    // An export shows the job nowhere afterwards: the conversion may take it.
    PreparedJob prepared = exportMode ? PrepareJob(std::move(job), settings, mode) : PrepareJob(job, settings, mode);
    if (!prepared.ok) {
        const std::string line = prepared.FailureLine();
        AppendToolLog(line);
        return fail(kTextConvertFailed, line, kExitFailure);
    }

    if (exportMode) {
        if (!prepared.previewText.empty() && WriteExportFile(exportPath, prepared.previewText)) {
            AppendToolLog("export-plt completed");
            return kExitOk;
        }
        AppendToolLog("Failed to write export PLT file");
        err << "ormelcut-tool: Failed to write export PLT file: " << exportPath << "\n";
        return kExitFailure;
    }

    std::optional<int> code = shell->RunWindow(job, prepared.deviceText, prepared.previewText);
    if (!code) return fail(kTextWindowFailed, {}, kExitFailure);
    return *code;
}

}  // namespace cut_app
