// SPDX-License-Identifier: MIT
// vexplot-convert run as a child process: exit statuses, where the text goes.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <set>
#include <vector>

#include "core/model/error.h"
#include "ffi/boundary.h"
#include "vexplot.h"
#include "support/test_paths.h"

namespace {

// Every status the header names, and the statuses the engine can return: one
// per kind of conversion error, the argument checks, a stopped stream, a
// fault caught at the boundary and success.
const std::vector<std::int32_t> kHeaderStatuses = {
    VEXPLOT_OK,   VEXPLOT_SVG_PARSE,      VEXPLOT_INVALID_CONFIG, VEXPLOT_JSON_PARSE,
    VEXPLOT_OUT_OF_RANGE, VEXPLOT_LAYOUT, VEXPLOT_OUTPUT_STOPPED, VEXPLOT_INTERNAL,
};

// Collects the statuses the engine can actually return. These are success, the boundary's internal
// status, and ConvertError::status() for every ErrorKind from 0 through Internal. The loop relies
// on the kinds being numbered contiguously from 0. It adds the results of a null write callback
// and a refusing callback.
std::vector<std::int32_t> engine_statuses() {
    std::vector<std::int32_t> statuses = {VEXPLOT_OK, vexplot::ffi::kInternalStatus};
    for (int k = 0; k <= static_cast<int>(vexplot::ErrorKind::Internal); ++k)
        statuses.push_back(vexplot::ConvertError{static_cast<vexplot::ErrorKind>(k), ""}.status());
    // A null write callback is an argument error; a callback that refuses stops the run.
    statuses.push_back(vexplot_convert_to("<svg/>", nullptr, 2, nullptr, nullptr, nullptr));
    // Any nonzero return refuses, which stops the streamed run.
    const auto refuse = [](void*, const char*, std::size_t) -> std::int32_t { return 1; };
    // The null user pointer is fine because refuse ignores it, and the null error pointer is
    // allowed.
    statuses.push_back(vexplot_convert_to("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", nullptr, 2, refuse,
                                          nullptr, nullptr));
    return statuses;
}

// Every status the engine returns must be named in the header. Each named status must have a
// non-null text of its own, distinct from the others and from the text for unknown values. Unnamed
// values, including the extremes, must all give the unknown text.
TEST(EngineStatusNames, EveryStatusTheEngineReturnsIsNamedAndHasItsOwnText) {
    const std::set<std::int32_t> named(kHeaderStatuses.begin(), kHeaderStatuses.end());
    // 1 is not a named status, so its text serves as the reference unknown text.
    const std::string unknown = vexplot_status_text(1);
    EXPECT_FALSE(unknown.empty());
    for (const std::int32_t status : engine_statuses()) EXPECT_EQ(named.count(status), 1u) << status;
    std::set<std::string> texts;
    for (const std::int32_t status : kHeaderStatuses) {
        const char* text = vexplot_status_text(status);
        ASSERT_NE(text, nullptr) << status;
        EXPECT_NE(text, unknown) << status;
        EXPECT_TRUE(texts.insert(text).second) << status << " shares its text: " << text;
    }
    for (const std::int32_t other : {-5, -9, -11, -19, -21, -98, -100, 2, INT32_MIN, INT32_MAX})
        EXPECT_EQ(vexplot_status_text(other), unknown) << other;
}

}  // namespace

#if defined(ORMEL_HAS_CONVERT_TOOL) && !defined(_WIN32)

namespace {

namespace fs = std::filesystem;

// exit_code stays -1 when the pipe could not be opened or the tool did not exit normally.
struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Reads a whole file as bytes. A missing file yields an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own folder, named by process id and test name, so concurrent runs and tests
// do not share files. TearDown removes it.
class ConvertTool : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vexplot-tool-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // A 10-by-10 square in a one-million-unit view box. With plain.json it converts to
        // kSquareHpgl.
        write("square.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000000\" height=\"1000000\" "
              "viewBox=\"0 0 1000000 1000000\"><path d=\"M0,0 L10,0 L10,10 L0,10 Z\"/></svg>");
        // Path ordering, blade offset, overcut and backlash are turned off, so the output is just
        // the square.
        write("plain.json",
              R"({"svg_dpi":25.4,"optimize_path_order":false,"blade_offset":0,"overcut":0,"backlash_x":0,"backlash_y":0})");
        // A fraction for an integer field, which the engine reports as a JSON error (-3).
        write("bad.json", "{\"speed\": 12.5}");
        write("blank.svg", "  \n ");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path path(const std::string& name) const { return dir_ / name; }
    void write(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }

    // Arguments are file names in the temp folder or plain options; all quoted for the shell.
    ToolRun run(const std::vector<std::string>& args, const std::string& shell_prefix = "") const {
        // The tool's standard error goes to stderr.txt in the test folder, and its standard output
        // is read through the pipe.
        std::string cmd = shell_prefix + "'" + std::string(test_support::ConvertExe()) + "'";
        for (const auto& a : args) cmd += " '" + a + "'";
        cmd += " 2>'" + path("stderr.txt").string() + "'";
        ToolRun r;
        FILE* pipe = ::popen(cmd.c_str(), "r");
        if (!pipe) return r;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
        const int status = ::pclose(pipe);
        // A run ended by a signal counts as -1, never as a status.
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // stderr.txt is read only after pclose, when the child has finished writing it.
        r.err = slurp(path("stderr.txt"));
        return r;
    }

    fs::path dir_;
};

constexpr const char* kSquareHpgl = "IN;SP1;FS25;VS500;PU0,0;PD0,400,400,400,400,0,0,0;PU;SP0;";

TEST_F(ConvertTool, WritesHpglToStandardOutputByDefault) {
    const ToolRun r = run({path("square.svg").string(), "--config", path("plain.json").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kSquareHpgl);
    EXPECT_EQ(r.err, "");
}

// Options may come before the input file. With -o, standard output stays empty.
TEST_F(ConvertTool, WritesTheChosenFormatToTheOutputFile) {
    const fs::path out = path("out.txt");
    const ToolRun r = run({"--format", "3", "-o", out.string(), "--config", path("plain.json").string(),
                       path("square.svg").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(out), "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;");
}

// An engine failure exits with the magnitude of its status: -1 gives 1, -3 gives 3, and a bad
// format's -2 gives 2. Standard error starts with the engine's own text and ends with a line
// giving the status text and both numbers.
TEST_F(ConvertTool, EngineFailuresExitWithTheStatusMagnitude) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string err_prefix;
    };
    const std::vector<Case> cases = {
        {{path("blank.svg").string()}, 1, "SVG 解析失败: 输入 SVG 为空"},
        {{path("square.svg").string(), "--config", path("bad.json").string()}, 3, "JSON 解析失败: invalid type"},
        {{path("square.svg").string(), "--format", "6"}, 2, "format 非法，只能是 0/1/2/3/4/5"},
    };
    for (const auto& c : cases) {
        const fs::path out = path("never.txt");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out.string()});
        const ToolRun r = run(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.err.rfind(c.err_prefix, 0), 0u) << r.err;
        // The engine's own text, then what its status means in English.
        const std::int32_t status = -c.exit_code;
        const std::string english = std::string("\nvexplot-convert: ") + vexplot_status_text(status) + " (status " +
                                    std::to_string(status) + ", exit status " + std::to_string(c.exit_code) + ")\n";
        // The difference equals the line's length only if its last occurrence ends exactly at the
        // end of the output.
        EXPECT_EQ(r.err.size() - r.err.rfind(english), english.size()) << r.err;
        // A failed run must not create the output file.
        EXPECT_FALSE(fs::exists(out)) << "output file written on failure";
    }
}

// Usage errors exit with 2. These include an unknown option, a missing or non-numeric or
// overflowing format, unreadable input or config files, a second input and an output in a missing
// folder.
TEST_F(ConvertTool, UsageErrorsExitWithTwoAndPrintTheUsageLine) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", path("square.svg").string()},
        {path("square.svg").string(), "--format"},
        {path("square.svg").string(), "--format", "two"},
        {path("square.svg").string(), "--format", "99999999999"},
        {path("missing.svg").string()},
        {path("square.svg").string(), "--config", path("missing.json").string()},
        {path("square.svg").string(), path("square.svg").string()},
        {path("square.svg").string(), "-o", path("no-such-dir/out.txt").string()},
    };
    for (const auto& args : cases) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_NE(r.err.find("vexplot-convert: "), std::string::npos) << r.err;
    }
    // The usage line is printed when no arguments are given.
    EXPECT_NE(run({}).err.find("usage: vexplot-convert IN.svg"), std::string::npos);
}

// Names in the folder besides the ones a test made itself.
std::vector<std::string> stray_files(const fs::path& dir, const std::vector<std::string>& known) {
    // Lists entries not in known, which catches temporary files a run left behind.
    std::vector<std::string> stray;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) stray.push_back(name);
    }
    return stray;
}

// -o replaces the file only on success and keeps its permission bits. It leaves no extra files and
// writes through a symbolic link without replacing the link.
TEST_F(ConvertTool, AnOutputFileIsReplacedWholeAndOnlyOnSuccess) {
    const std::vector<std::string> known = {"square.svg", "plain.json", "bad.json", "blank.svg", "stderr.txt",
                                            "out.plt", "target.plt", "link.plt"};
    write("out.plt", "old text");
    // Unusual permission bits, so the check after the rewrite shows they were carried over.
    fs::permissions(path("out.plt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // The blank input fails with exit 1, and the old content must survive untouched.
    ToolRun r = run({path("blank.svg").string(), "-o", path("out.plt").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(slurp(path("out.plt")), "old text");
    EXPECT_TRUE(stray_files(dir_, known).empty());

    r = run({path("square.svg").string(), "--config", path("plain.json").string(), "-o", path("out.plt").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(slurp(path("out.plt")), kSquareHpgl);
    EXPECT_EQ(fs::status(path("out.plt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(stray_files(dir_, known).empty());

    // A link stays a link: the text goes to the file it names.
    write("target.plt", "old text");
    // The link points at target.plt, so success must rewrite target.plt and keep link.plt a link.
    fs::create_symlink(path("target.plt"), path("link.plt"));
    r = run({path("square.svg").string(), "--config", path("plain.json").string(), "-o", path("link.plt").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(path("link.plt")));
    EXPECT_EQ(slurp(path("target.plt")), kSquareHpgl);
    EXPECT_TRUE(stray_files(dir_, known).empty());
}

TEST_F(ConvertTool, AnOutputThatCannotBeWrittenWholeLeavesTheOldFile) {
    // A text of about 40 KB against a file size limit of a few KB: the write
    // fails part way (the limit's signal ignored, so the write reports it).
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" height=\"2000\">";
    // 400 rectangles on a 20-by-20 grid at 50-unit spacing. For example k = 21 gives x = 50, y =
    // 50.
    for (int k = 0; k < 400; ++k)
        svg += "<rect x=\"" + std::to_string(k % 20 * 50) + "\" y=\"" + std::to_string(k / 20 * 50) +
               "\" width=\"40\" height=\"40\"/>";
    write("many.svg", svg + "</svg>");
    write("out.plt", "old text");
    // The shell ignores SIGXFSZ and caps file size before starting the tool.
    const ToolRun r = run({path("many.svg").string(), "-o", path("out.plt").string()}, "trap '' XFSZ; ulimit -f 8; ");
    // A failed write of the output is reported as a usage-class error (exit 2), naming the file.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.rfind("vexplot-convert: cannot write " + path("out.plt").string() + ": ", 0), 0u) << r.err;
    EXPECT_EQ(slurp(path("out.plt")), "old text");
    // The partly written temporary file must be gone as well.
    EXPECT_TRUE(stray_files(dir_, {"square.svg", "plain.json", "bad.json", "blank.svg", "stderr.txt", "many.svg",
                                   "out.plt"})
                    .empty());
}

TEST_F(ConvertTool, AReadOnlyOutputFileIsRefusedNotReplaced) {
    // The test relies on file permissions, which root bypasses.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    write("out.plt", "old text");
    // The output file is left readable by its owner only, so the tool cannot open it for writing.
    fs::permissions(path("out.plt"), fs::perms::owner_read);
    const ToolRun r = run({path("square.svg").string(), "-o", path("out.plt").string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.rfind("vexplot-convert: cannot write " + path("out.plt").string(), 0), 0u) << r.err;
    EXPECT_EQ(slurp(path("out.plt")), "old text");
}

// The tool builds its output in a file named beginning ".out.plt." beside the target. After
// SIGTERM arrives during that phase, the tool must still end by that signal, keep the old output
// and remove its temporary file.
TEST_F(ConvertTool, StoppedWhileWritingLeavesNoFileBehind) {
    // A job that takes a while, so that the stop comes while the text is made.
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3000\" height=\"3000\">";
    // 40000 circles, 200 per row on a 14-unit grid. For example k = 201 gives cx = 19, cy = 19.
    for (int k = 0; k < 40000; ++k)
        svg += "<circle cx=\"" + std::to_string(5 + k % 200 * 14) + "\" cy=\"" + std::to_string(5 + k / 200 * 14) +
               "\" r=\"6\"/>";
    write("big.svg", svg + "</svg>");
    write("leads.json", R"({"use_lead_in_out": true})");
    write("out.plt", "old text");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the child's standard error is discarded. _exit ends a failed exec without running
        // the test program's exit handlers in the child.
        std::freopen("/dev/null", "w", stderr);
        ::execl(test_support::ConvertExe(), test_support::ConvertExe(), path("big.svg").c_str(), "--config",
                path("leads.json").c_str(), "-o", path("out.plt").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Stop it once its file beside the output exists.
    bool seen = false;
    // Polls about every millisecond, up to 2000 times, for the temporary file.
    for (int wait = 0; wait < 2000 && !seen; ++wait) {
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().rfind(".out.plt.", 0) == 0) seen = true;
        if (!seen) ::usleep(1000);
    }
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The race can be lost either way, so these cases skip rather than fail.
    if (!seen) GTEST_SKIP() << "the conversion ended before it could be stopped";
    if (WIFEXITED(status)) GTEST_SKIP() << "the conversion ended before the stop arrived";
    // The tool must end by the signal itself, not by a normal exit after handling it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(slurp(path("out.plt")), "old text");
    // No temporary file may remain after the stop.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_NE(e.path().filename().string().rfind(".out.plt.", 0), 0u) << e.path();
}

// The dynamic loader this test program was started by, which also starts
// programs named to it ("ld.so PROGRAM ARGS"); empty when there is none.
std::string dynamic_loader() {
    // Scans the mapped files of this process. A mapped file whose name starts with "ld-" and
    // contains ".so" is taken as the loader.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t at = line.find('/');
        if (at == std::string::npos) continue;
        const fs::path file = line.substr(at);
        if (file.filename().string().rfind("ld-", 0) == 0 && file.filename().string().find(".so") != std::string::npos)
            return file.string();
    }
    return "";
}

// A large input (above the 256 KB from which the converter sets up large
// pages) converts the same when the converter is started through the
// dynamic loader, where its own executable is the loader.
TEST_F(ConvertTool, ALargeInputConvertsWhenStartedThroughTheDynamicLoader) {
    // Through the loader, the process's own executable is the loader, not the converter. The check
    // is skipped where no loader is mapped.
    const std::string loader = dynamic_loader();
    if (loader.empty()) GTEST_SKIP() << "no dynamic loader";
    write("large.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000000\" height=\"1000000\" "
          "viewBox=\"0 0 1000000 1000000\"><!--" +
              std::string(std::size_t{512} << 10, 'x') + "--><path d=\"M0,0 L10,0 L10,10 L0,10 Z\"/></svg>");
    // Runs once directly and once through the loader. Both must give the plain square's text.
    for (const std::string& prefix : {std::string(), "'" + loader + "' "}) {
        const ToolRun r = run({path("large.svg").string(), "--config", path("plain.json").string()}, prefix);
        EXPECT_EQ(r.exit_code, 0) << prefix << r.err;
        EXPECT_EQ(r.out, kSquareHpgl) << prefix;
    }
}

// --help prints to standard output and exits 0. Its text includes the usage line, the usage-error
// exit status, every failure status with the engine's text and every format code with its name.
TEST_F(ConvertTool, HelpAndVersion) {
    const ToolRun help = run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("usage: vexplot-convert IN.svg [--config FILE.json] [--format N] [-o OUT]", 0), 0u);
    EXPECT_NE(help.out.find("2   usage error"), std::string::npos);
    // Every failure status with the engine's text, and every format.
    for (const std::int32_t status : kHeaderStatuses) {
        if (status == VEXPLOT_OK) continue;
        // Matches a line holding the status number, then the engine's text, then a space or a line
        // end.
        const std::regex line("\\n +" + std::to_string(status) + " +" + vexplot_status_text(status) + "[ \\n]");
        EXPECT_TRUE(std::regex_search(help.out, line)) << "status " << status << " missing:\n" << help.out;
    }
    for (const auto& [code, name] : std::vector<std::pair<int, std::string>>{
             {0, "Brevan"}, {1, "Toleno"}, {2, "HPGL"}, {3, "path text"}, {4, "Brevan plain"}, {5, "Toleno plain"}})
        EXPECT_TRUE(std::regex_search(help.out, std::regex("\\n +" + std::to_string(code) + " +" + name + "\\n")))
            << "format " << code << " missing:\n" << help.out;
    const ToolRun version = run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("0.2.7+", 0), 0u) << version.out;
    // --version prints the project version, a plus sign and the build stamp on one line.
    EXPECT_EQ(version.out, std::string(ORMEL_PROJECT_VERSION) + "+" + vexplot_git_hash() + "\n");
}

// --list-formats prints one tab-separated line per format with code, name and description, exactly
// as shown. Each code below VEXPLOT_FORMAT_COUNT must then be accepted by --format.
TEST_F(ConvertTool, ListFormatsNamesEveryFormatOfTheHeader) {
    const ToolRun r = run({"--list-formats"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "0\tBrevan\tBrevan dialect with tool, speed, force and swivel commands\n"
              "1\tToleno\tToleno dialect with header, tool selection and swivel commands\n"
              "2\tHPGL\tgeneric HPGL with pen, force and speed\n"
              "3\tpath text\tbare PU/PD path text, as used for previews\n"
              "4\tBrevan plain\tBrevan move/draw commands with fixed header and trailer\n"
              "5\tToleno plain\tbare Toleno pen-up/pen-down commands\n");
    EXPECT_EQ(r.err, "");
    // The numbers are the ones --format takes.
    for (int code = 0; code < VEXPLOT_FORMAT_COUNT; ++code)
        EXPECT_EQ(run({path("square.svg").string(), "--format", std::to_string(code)}).exit_code, 0) << code;
}

}  // namespace

#endif  // ORMEL_HAS_CONVERT_TOOL
