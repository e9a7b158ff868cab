// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include <cstdio>
#include <iostream>
#include <system_error>

#include "app/command_line.h"
#include "app/headless_send.h"
#include "config/config_search.h"
#include "config/plugin_config.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "conversion/drawing_job.h"
#include "conversion/engine_bridge.h"
#include "conversion/prepare_job.h"
#include "vexplot.h"
#include "log/logger.h"
#include "platform/file_sync.h"
#include "platform/terminal.h"
#include "production/command_options.h"
#include "ui/texts.h"

namespace cut_app {
namespace {

// Printed on usage errors and, with kCliHelp, for --help.
constexpr const char* kCliUsage =
    "Usage:\n"
    "ormelcut-tool --job <cutjob.json> [--export-plt <output.plt>] [--ui-dpi <dpi>]\n"
    "ormelcut-tool --job <cutjob.json> --send <tcp:HOST:PORT | serial:PORT[:BAUD] | usb:HARDWAREID>\n"
    "ormelcut-tool --job <cutjob.json> --export-device <output>\n"
    "ormelcut-tool --send-file <file.plt> --send <TARGET>\n"
    "ormelcut-tool --list-profiles | --help | --version\n"
    "  (--svg <drawing.svg> in place of --job: the drawing's paths become the job)\n";

// Shown only for --help, followed by the production options' own help text.
constexpr const char* kCliHelp =
    "\n"
    "  --job FILE            the cut job to load (required, or --svg); - reads it\n"
    "                        from standard input (not for the window)\n"
    "  --svg FILE            an SVG drawing instead of a cut job: one job path per\n"
    "                        drawn element; text and images are skipped (and said so)\n"
    "  --export-plt FILE     convert without a window and write the preview text to\n"
    "                        FILE; - writes it to standard output\n"
    "  --export-device FILE  write the bytes --send would send to the cutter to FILE\n"
    "                        (- standard output)\n"
    "  --send TARGET         convert with the stored settings and send to the cutter;\n"
    "                        Ctrl-C cancels\n"
    "  --send-file FILE      with --send: send FILE (a .plt made before) as it is,\n"
    "                        without a job; - reads it from standard input\n"
    "  --profile NAME        use the cutter-family configuration NAME\n"
    "  --list-profiles       list the profiles --profile can use\n"
    "  --ui-dpi DPI          interface DPI of the window (72..480)\n"
    "  --help, --version     this text, the version\n"
    "\n"
    "The device configuration is plugin_config.json beside the executable, else in\n"
    "$XDG_CONFIG_HOME/ormelcut/ (~/.config/ormelcut/), else in each of\n"
    "$XDG_CONFIG_DIRS (/etc/xdg) /ormelcut/, else in /etc/ormelcut/; with none the\n"
    "built-in defaults apply. --profile NAME reads\n"
    "$XDG_CONFIG_HOME/ormelcut/profiles/NAME/plugin_config.json, else the shipped\n"
    "share/ormelcut/profiles/NAME/plugin_config.json.\n"
    "\n"
    "--option=value works like --option value. Options the tool does not know are\n"
    "reported on stderr and otherwise ignored (the design application may pass\n"
    "options of its own). Exit status: 0 done, 1 failed, 2 usage error.\n";

// Runs the shell's Shutdown on every exit path once the UI was prepared.
class ShellGuard {
public:
    // A null shell makes the guard do nothing, which is the case for export runs.
    explicit ShellGuard(IInteractiveShell* shell) : shell_(shell) {}
    ~ShellGuard() {
        if (shell_) shell_->Shutdown();
    }
    ShellGuard(const ShellGuard&) = delete;
    ShellGuard& operator=(const ShellGuard&) = delete;

private:
    IInteractiveShell* shell_;
};

// The configuration this run chose is the one every reader of it sees (the
// window's panels, the channels), until the run ends.
class PluginConfigScope {
public:
    // The path is set for the run and reset to empty when the scope ends, so readers after RunTool
    // do not keep this run's choice.
    explicit PluginConfigScope(const std::string& path) { cut_core::UsePluginConfigFile(path); }
    ~PluginConfigScope() { cut_core::UsePluginConfigFile({}); }
    PluginConfigScope(const PluginConfigScope&) = delete;
    PluginConfigScope& operator=(const PluginConfigScope&) = delete;
};

// Each profile is one line such as "NAME<tab>user". With no profiles nothing goes to out, and the
// looked-in folders go to err; RunTool still exits 0.
void PrintProfiles(const cut_core::ConfigPlaces& places, std::ostream& out, std::ostream& err) {
    const std::vector<cut_core::ProfileEntry> profiles = cut_core::ListProfiles(places);
    // NAME, a tab, where it comes from: a script takes the first field.
    for (const cut_core::ProfileEntry& p : profiles)
        out << p.name << "\t" << (p.user ? (p.replacesShipped ? "user (replaces the shipped one)" : "user") : "shipped")
            << "\n";
    if (!profiles.empty()) return;
    // The user folder's "profiles" subfolder first, then each shipped folder, joined by ", ".
    std::string folders = places.userFolder.empty() ? std::string() : (places.userFolder / "profiles").string();
    for (const auto& folder : places.shippedProfileFolders) folders += (folders.empty() ? "" : ", ") + folder.string();
    err << "ormelcut-tool: no profiles found (looked in " << folders << ")\n";
}

// Why the export, send and stdin options given cannot go together (or lack
// their value); empty when they can.
std::string CommandLineProblem(const std::vector<std::string>& args, bool windowMode) {
    // OptionValue tells a given-but-empty option (an empty string) from an absent one (no value),
    // which FindOption cannot. The first matching check decides the message.
    const std::optional<std::string> device = OptionValue(args, "--export-device");
    const std::optional<std::string> sendFile = OptionValue(args, "--send-file");
    const std::string job = FindOption(args, "--job");
    if (device && device->empty()) return "--export-device needs a file name (- for standard output)";
    if (sendFile && sendFile->empty()) return "--send-file needs a file name (- for standard input)";
    if (device && (!FindOption(args, "--send").empty() || !FindOption(args, "--export-plt").empty()))
        return "--export-device cannot be combined with --send or --export-plt";
    if (sendFile && FindOption(args, "--send").empty()) return "--send-file needs --send <TARGET>";
    if (sendFile && !job.empty()) return "--send-file sends a file as it is and takes no --job";
    // The window cannot take its job from standard input.
    if (windowMode && job == "-")
        return "--job - (the job on standard input) works with --export-plt, --export-device and --send only";
    return {};
}

}  // namespace

bool WriteExportFile(const std::filesystem::path& path, std::string_view text) {
    return platform::ReplaceFileContents(path, text);
}

bool WriteExportTo(const std::string& path, std::string_view text, std::ostream& out) {
    // "-" writes to out instead of a file. Success is judged by the stream's fail state after the
    // flush, so a write error on out also fails.
    if (path != "-") return WriteExportFile(path, text);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    return !out.fail();
}

// Requests answered at once come first: help, version and the profile list. Then the options are
// checked, the configuration is chosen, and headless send or device export runs and returns.
// Window runs then take the single-instance lock, prepare the UI, load and convert the job, and
// either export or run the window.
int RunTool(const std::vector<std::string>& given, const ToolEnvironment& env) {
    using namespace cut_core;
    std::ostream& err = env.err ? *env.err : std::cerr;
    std::ostream& out = env.out ? *env.out : std::cout;
    // Splits "--option=value" into two arguments, so every lookup below sees one form; given
    // itself stays as passed.
    const std::vector<std::string> args = SplitAttachedValues(given);

    // Asked from a terminal or a script: answered there, no window, no box.
    if (HasFlag(args, "--help") || HasFlag(args, "-h")) {
        out << kCliUsage << kCliHelp << production::ProductionHelpText();
        return kExitOk;
    }
    if (HasFlag(args, "--version")) {
        out << "ormelcut-tool " << vexplot_version() << "\n";
        return kExitOk;
    }
    // Unknown options are only reported; the run goes on.
    for (const std::string& unknown : UnknownOptions(args)) {
        err << "ormelcut-tool: ignoring unknown option " << unknown << "\n";
    }
    const ConfigPlaces places = env.configPlaces ? *env.configPlaces : ProcessConfigPlaces();
    if (HasFlag(args, "--list-profiles")) {
        PrintProfiles(places, out, err);
        return kExitOk;
    }

    SetSettingsRoot(kOrmelDeskSettingsRoot);
    // Copies, weeding, passes, presets and test cuts of --export-plt and --send.
    production::ProductionCommandLine production;
    // Invalid production options end the run with the usage exit status.
    if (std::string e; !production::ReadProductionCommandLine([&](std::string_view n) { return FindOption(args, n); },
                                                              [&](std::string_view n) { return HasFlag(args, n); },
                                                              production, e)) {
        err << "ormelcut-tool: " << e << "\n";
        return kExitUsage;
    }

    // --svg takes the place of --job: every mode then loads the drawing's job.
    const std::string svgPath = FindOption(args, "--svg");
    if (!svgPath.empty() && !FindOption(args, "--job").empty()) {
        err << "ormelcut-tool: --job and --svg cannot be given together\n" << kCliUsage;
        return kExitUsage;
    }
    // One path for both inputs; jobKind tells the loader which format it is.
    const std::string jobPath = svgPath.empty() ? FindOption(args, "--job") : svgPath;
    const JobFileKind jobKind = svgPath.empty() ? JobFileKind::CutJob : JobFileKind::Drawing;
    const std::string exportPath = FindOption(args, "--export-plt");
    const bool exportMode = !exportPath.empty();
    const std::string sendTarget = FindOption(args, "--send");
    const std::optional<std::string> deviceExportPath = OptionValue(args, "--export-device");
    const bool windowMode = WantsWindow(args);

    // Asked for from a terminal or a script, a usage error is told there; a
    // window started by the design application shows it in a box.
    const bool errIsTerminal =
        env.stderrIsTerminal ? *env.stderrIsTerminal : env.err == nullptr && platform::StderrIsTerminal();
    auto usageError = [&](const std::string& text) {
        if (windowMode && env.shell && !errIsTerminal) env.shell->ShowError(text);
        else err << "ormelcut-tool: " << text << "\n";
        return kExitUsage;
    };
    if (const std::string problem = CommandLineProblem(args, windowMode); !problem.empty()) return usageError(problem);
    // From a desktop start the run goes on without a job, and the usage text later appears in a
    // box.
    if (windowMode && jobPath.empty() && errIsTerminal) {
        err << kCliUsage;
        return kExitUsage;
    }

    // plugin_config.json: --profile's, else the first of the places that has one.
    std::string pluginConfigPath = env.pluginConfigPath;
    const std::optional<std::string> profile = OptionValue(args, "--profile");
    // An injected configuration path is kept unless --profile is given. A profile that cannot be
    // chosen is a usage error.
    if (profile || pluginConfigPath.empty()) {
        const PluginConfigChoice choice = ChoosePluginConfig(places, profile);
        if (!choice.ok) return usageError(choice.error);
        pluginConfigPath = choice.file.string();
    }
    // Lives to the end of RunTool, so every return below resets the configuration.
    const PluginConfigScope configScope(pluginConfigPath);

    // Headless sending and the device export: like export, no window and no
    // single-instance lock.
    if (!sendTarget.empty() || deviceExportPath) {
        HeadlessSendRequest request;
        request.jobPath = jobPath;
        request.jobKind = jobKind;
        request.target = sendTarget;
        request.sendFile = OptionValue(args, "--send-file").value_or("");
        request.pluginConfigPath = pluginConfigPath;
        request.settings = env.settings;
        request.tempRoot = env.tempRoot;
        request.err = env.err;
        request.in = env.in;
        request.production = production;
        // A test cut is the only send that needs neither a job nor a file.
        if (jobPath.empty() && request.sendFile.empty() && !production.options.testCut) {
            err << kCliUsage;
            return kExitUsage;
        }
        // CommandLineProblem already rejected --export-device with --send, so exactly one of these
        // runs.
        return deviceExportPath ? RunDeviceExport(request, *deviceExportPath, env.out) : RunHeadlessSend(request);
    }
    // Outside window mode the shell is ignored even if one was injected.
    IInteractiveShell* shell = windowMode ? env.shell : nullptr;

    // Neither export nor a window: either the usage is wrong, or this build has no window.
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
                    shell->ShowError(TextIn(static_cast<int>(Language::Chinese), TextKey::Usage));
                    return kExitUsage;
                }
                // Exits 0 only when the job reached the running instance; otherwise 1.
                return shell->ForwardJob(jobPath) == 0 ? kExitOk : kExitFailure;
        }
    }

    const std::int32_t requestedDpi = ParseDecimalInt(FindOption(args, "--ui-dpi"));
    // Built after the lock step, so forwarding and Unavailable return without it; the shell's
    // destructor still shuts down.
    ShellGuard guard(shell);
    // Without a job, a missing display is treated as a usage error; with one, it is a failure.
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
        Logger::Instance().Info(PluginConfigLogLine(pluginConfigPath));
    }

    ISettingsStore& store = env.settings ? *env.settings : DefaultSettingsStore();
    LanguageSources languageSources;
    languageSources.store = &store;
    languageSources.systemLocale = env.systemLocale;
    // Settled here from the store and the locale, and again once the job is loaded, when the job
    // can be taken into account.
    SettleLanguage(nullptr, languageSources);

    // With a shell, a box with the localized text; without one, the detail on stderr, and an empty
    // detail prints nothing.
    auto fail = [&](TextKey textKey, const std::string& detail, int code) {
        if (shell) shell->ShowError(Text(textKey));
        else if (!detail.empty()) err << "ormelcut-tool: " << detail << "\n";
        return code;
    };

    // Only an export test cut may run without a job.
    if (jobPath.empty() && !(exportMode && production.options.testCut)) {
        if (shell) shell->ShowError(Text(TextKey::Usage));
        else err << kCliUsage;
        return kExitUsage;
    }

    AppendToolLog(exportMode ? "ormelcut-tool export-plt started" : "ormelcut-tool started");

    // No path gives the test-cut-only job. An SVG is loaded from its file, and a cut job through
    // LoadJobArgument, which reads the input stream for "-".
    CutJob job = jobPath.empty()                     ? production::TestCutOnlyJob()
                 : jobKind == JobFileKind::Drawing ? LoadJob(jobPath, jobKind)
                                                   : LoadJobArgument(jobPath, env.in ? *env.in : std::cin);
    SettleLanguage(&job, languageSources);
    if (!job.ok) {
        const std::string line = "Failed to load cut job: " + job.error;
        AppendToolLog(line);
        return fail(TextKey::LoadFailed, line, kExitFailure);
    }
    // Said once: the tool log always, stderr without a window (the window's
    // status line says it there).
    if (const std::string skipped = SkippedSummary(job.skipped); !skipped.empty()) {
        AppendToolLog(job.documentName + ": " + skipped);
        if (!shell) err << "ormelcut-tool: " << skipped << "\n";
    }
    // An export only converts: the file's text, as large as the job, need not
    // stay beside the conversion.
    if (exportMode) std::string().swap(job.text);

    const PluginConfig config = LoadPluginConfig(pluginConfigPath);
    JobSettings settings = ExportJobSettings(job, config, store);
    // Production settings apply only to exports here; sends already returned above.
    if (std::string e; exportMode && !production::SettleProductionRun(production, config, store, settings, e)) {
        AppendToolLog("Failed to convert cut job: " + e);
        return fail(TextKey::ConvertFailed, "Failed to convert cut job: " + e, kExitFailure);
    }
    const PrepareMode mode = exportMode ? PrepareMode::Export : PrepareMode::Window;
    // An export shows the job nowhere afterwards: the conversion may take it.
    PreparedJob prepared = exportMode ? production::PrepareProductionJob(std::move(job), settings, production.options, mode)
                                      : PrepareJob(job, settings, mode);
    if (!prepared.ok) {
        const std::string line = prepared.FailureLine();
        AppendToolLog(line);
        return fail(TextKey::ConvertFailed, line, kExitFailure);
    }

    if (exportMode) {
        // Empty preview text counts as a failed write, and nothing is written.
        if (!prepared.previewText.empty() && WriteExportTo(exportPath, prepared.previewText, out)) {
            AppendToolLog("export-plt completed");
            return kExitOk;
        }
        AppendToolLog("Failed to write export PLT file");
        err << "ormelcut-tool: Failed to write export PLT file: " << exportPath << "\n";
        return kExitFailure;
    }

    // Runs until the window's event loop ends; no value means the window could not be created and
    // is reported as WindowFailed.
    std::optional<int> code = shell->RunWindow(job, prepared.deviceText, prepared.previewText);
    if (!code) return fail(TextKey::WindowFailed, {}, kExitFailure);
    return *code;
}

}  // namespace cut_app
