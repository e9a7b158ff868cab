// SPDX-License-Identifier: MIT
// vexplot-convert: converts one SVG file into cutter command text through the
// engine's C interface, the same way a host application would call it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vexplot.h"
#include "platform/memory.h"

namespace {

constexpr int kUsageExit = 2;

constexpr const char* kUsage = "usage: vexplot-convert IN.svg [--config FILE.json] [--format N] [-o OUT]";

// Names and descriptions for --help and --list-formats, keyed on the engine's format codes.
struct FormatName {
    std::uint32_t code;
    const char* name;
    const char* description;
};
constexpr FormatName kFormats[] = {
    {VEXPLOT_FORMAT_BREVAN, "Brevan", "Brevan dialect with tool, speed, force and swivel commands"},
    {VEXPLOT_FORMAT_TOLENO, "Toleno", "Toleno dialect with header, tool selection and swivel commands"},
    {VEXPLOT_FORMAT_HPGL, "HPGL", "generic HPGL with pen, force and speed"},
    {VEXPLOT_FORMAT_PATH, "path text", "bare PU/PD path text, as used for previews"},
    {VEXPLOT_FORMAT_BREVAN_PLAIN, "Brevan plain", "Brevan move/draw commands with fixed header and trailer"},
    {VEXPLOT_FORMAT_TOLENO_PLAIN, "Toleno plain", "bare Toleno pen-up/pen-down commands"},
};
static_assert(std::size(kFormats) == VEXPLOT_FORMAT_COUNT, "every format has a name");
constexpr bool formats_in_code_order() {
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        if (kFormats[i].code != i) return false;
    return true;
}
static_assert(formats_in_code_order(), "the table lists the formats by their code");
constexpr std::uint32_t kDefaultFormat = VEXPLOT_FORMAT_HPGL;

// The engine's failure statuses, each explained by the engine's own text.
constexpr std::int32_t kFailures[] = {
    VEXPLOT_SVG_PARSE, VEXPLOT_INVALID_CONFIG, VEXPLOT_JSON_PARSE, VEXPLOT_OUT_OF_RANGE,
    VEXPLOT_LAYOUT,    VEXPLOT_INTERNAL,       VEXPLOT_OUTPUT_STOPPED,
};

void print_help() {
    std::cout << kUsage << "\n\n"
              << "Converts an SVG document into cutter command text with the vexplot engine.\n\n"
              << "  IN.svg              the SVG document; \"-\" reads standard input\n"
              << "  --config FILE.json  cut configuration (JSON); without it every field keeps its default\n"
              << "  --format N          output format (default " << kDefaultFormat << "):\n";
    for (const FormatName& f : kFormats) std::cout << "                        " << f.code << "  " << f.name << "\n";
    std::cout << "  -o OUT              write the text to OUT instead of standard output\n"
              << "                      (OUT is only written when the conversion succeeds)\n"
              << "  --version           print the engine version and exit\n"
              << "  -h, --help          print this help and exit\n\n"
              << "Exit status:\n"
              << "  0   the text was written\n"
              << "  2   usage error: missing input, unknown or repeated option, bad --format value,\n"
              << "      unreadable input or configuration file, unwritable output\n"
              << "  N   the engine refused the conversion with status -N; its error text goes to\n"
              << "      standard error. The engine's statuses:\n";
    for (const std::int32_t status : kFailures) {
        std::string line = "        " + std::to_string(status);
        line.resize(std::max<std::size_t>(line.size() + 1, 14), ' ');
        line += vexplot_status_text(status);
        // Only a write to OUT that fails stops the engine, and that is a usage error.
        if (status == VEXPLOT_OUTPUT_STOPPED) line += " (exit status 2)";
        std::cout << line << "\n";
    }
}

// One line per format: number, name, description, separated by tabs.
void print_formats() {
    for (const FormatName& f : kFormats) std::cout << f.code << "\t" << f.name << "\t" << f.description << "\n";
}

int usage_error(const std::string& message) {
    std::cerr << "vexplot-convert: " << message << "\n" << kUsage << "\n";
    return kUsageExit;
}

// Reads everything from a descriptor: one read into a buffer sized from the
// file when its size is known, then on in blocks for pipes and growing files.
bool read_all(int fd, std::string& data) {
    struct stat st {};
    std::size_t size = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) size = static_cast<std::size_t>(st.st_size);
    data.resize(size + 1);  // one spare byte sees the end without a second call
    std::size_t have = 0;
    for (;;) {
        if (have == data.size()) data.resize(std::max<std::size_t>(data.size() * 2, 65536));
        const ssize_t got = ::read(fd, data.data() + have, data.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    data.resize(have);
    return true;
}

// Reads a whole file (or standard input for "-"). The engine takes
// NUL-terminated texts, so a file holding a NUL byte cannot be passed whole.
std::optional<std::string> read_file(const std::string& path, std::string& problem) {
    std::string data;
    if (path == "-") {
        if (!read_all(STDIN_FILENO, data)) {
            problem = "cannot read standard input: " + std::string(std::strerror(errno));
            return std::nullopt;
        }
    } else {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            problem = "cannot read " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        const bool ok = read_all(fd, data);
        const int saved = errno;
        ::close(fd);
        if (!ok) {
            problem = "cannot read " + path + ": " + std::strerror(saved);
            return std::nullopt;
        }
    }
    if (std::memchr(data.data(), '\0', data.size()) != nullptr) {
        problem = path + " contains a NUL byte";
        return std::nullopt;
    }
    return data;
}

// A named output file is written while the text is made, into a new file
// beside it that is renamed over it once the conversion succeeded: the
// output is never held whole in memory, and a failed run leaves OUT as it
// was. This is only done where the rename changes nothing else about OUT:
// for a new file, or a plain file of ours with one name.
struct Spool {
    int fd = -1;
    std::string temp;
    mode_t mode = 0;
    int error = 0;  // errno of a failed write
};

// The file being written, for the signal handler to remove; empty when none.
char g_spool_path[4096];

// Ctrl-C or a termination request while the text is written leaves no
// half-written file behind.
extern "C" void remove_spool_and_die(int sig) {
    if (g_spool_path[0] != '\0') ::unlink(g_spool_path);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

bool open_spool(const std::string& out, Spool& spool) {
    struct stat st {};
    if (::lstat(out.c_str(), &st) == 0) {
        // A file we may not write keeps failing as it would when written in place.
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid() || ::access(out.c_str(), W_OK) != 0)
            return false;
        spool.mode = st.st_mode & 07777;
    } else {
        if (errno != ENOENT) return false;
        const mode_t mask = ::umask(0);
        ::umask(mask);
        spool.mode = 0666 & ~mask;
    }
    const std::size_t slash = out.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : out.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
    std::string name = dir + "." + base + ".XXXXXX";
    if (name.size() >= sizeof g_spool_path) return false;
    // A stop that comes between creating the file and the handler that
    // removes it waits until the handler is in place.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
    ::sigprocmask(SIG_BLOCK, &stops, &before);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0 || ::fchmod(fd, spool.mode) != 0) {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(name.c_str());
        }
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return false;
    }
    spool.fd = fd;
    spool.temp = std::move(name);
    std::memcpy(g_spool_path, spool.temp.c_str(), spool.temp.size() + 1);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        if (::sigaction(sig, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;  // stays ignored
        action.sa_handler = remove_spool_and_die;
        action.sa_flags = 0;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return true;
}

int32_t spool_write(void* user, const char* data, size_t size) {
    auto* spool = static_cast<Spool*>(user);
    while (size > 0) {
        const ssize_t put = ::write(spool->fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            spool->error = errno;
            return 1;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return 0;
}

void discard_spool(Spool& spool) {
    if (spool.fd >= 0) ::close(spool.fd);
    spool.fd = -1;
    ::unlink(spool.temp.c_str());
    g_spool_path[0] = '\0';
}

// Closes the finished file and puts it in place; false with errno set.
bool commit_spool(Spool& spool, const std::string& out) {
    const int fd = std::exchange(spool.fd, -1);
    const bool placed = ::close(fd) == 0 && ::rename(spool.temp.c_str(), out.c_str()) == 0;
    const int saved = errno;
    if (!placed) ::unlink(spool.temp.c_str());
    g_spool_path[0] = '\0';
    errno = saved;
    return placed;
}

// The engine's own text first, as it wrote it, then what the status means in
// English: the engine's texts are not all English.
int conversion_failed(std::int32_t status, char* error) {
    std::cerr << (error ? error : "conversion failed") << "\n";
    vexplot_free_string(error);
    // The status is a small negative code; its absolute value is the exit status.
    const std::int64_t code = status < 0 ? -static_cast<std::int64_t>(status) : status;
    const int exit_code = code >= 1 && code <= 255 ? static_cast<int>(code) : 1;
    std::cerr << "vexplot-convert: " << vexplot_status_text(status) << " (status " << status << ", exit status "
              << exit_code << ")\n";
    return exit_code;
}

std::optional<std::uint32_t> parse_format(std::string_view s) {
    if (s.empty() || s.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

}  // namespace

int main(int argc, char** argv) {
    // Past the file-size limit a write fails and the half-written file beside
    // OUT is removed, instead of the process dying with it left behind.
    ::signal(SIGXFSZ, SIG_IGN);
    std::optional<std::string> input, config_path, output_path;
    std::optional<std::uint32_t> format;

    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const auto value = [&]() -> std::optional<std::string> {
            if (k + 1 >= argc) return std::nullopt;
            return std::string(argv[++k]);
        };
        if (arg == "-h" || arg == "--help") {
            print_help();
            return 0;
        }
        if (arg == "--list-formats") {
            print_formats();
            return 0;
        }
        if (arg == "--version") {
            char* full = vexplot_version_full();
            std::cout << (full ? full : vexplot_version()) << "\n";
            vexplot_free_string(full);
            return 0;
        }
        if (arg == "--config" || arg == "--format" || arg == "-o") {
            const auto v = value();
            if (!v) return usage_error("option " + arg + " needs a value");
            if (arg == "--config") {
                if (config_path) return usage_error("--config given twice");
                config_path = *v;
            } else if (arg == "-o") {
                if (output_path) return usage_error("-o given twice");
                output_path = *v;
            } else {
                if (format) return usage_error("--format given twice");
                format = parse_format(*v);
                if (!format) return usage_error("--format needs a whole number, got '" + *v + "'");
            }
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') return usage_error("unknown option " + arg);
        if (input) return usage_error("more than one input file");
        input = arg;
    }
    if (!input) return usage_error("missing input file");

    // One conversion and the process ends.
    platform::KeepFreedMemoryForTheRun(platform::InputFileBytes(*input));
    std::string problem;
    const auto svg = read_file(*input, problem);
    if (!svg) return usage_error(problem);
    std::optional<std::string> config;
    if (config_path) {
        config = read_file(*config_path, problem);
        if (!config) return usage_error(problem);
    }

    const char* config_text = config ? config->c_str() : nullptr;
    const std::uint32_t chosen = format.value_or(kDefaultFormat);
    char* error = nullptr;
    Spool spool;
    if (output_path && *output_path != "-" && open_spool(*output_path, spool)) {
        const std::int32_t status = vexplot_convert_to(svg->c_str(), config_text, chosen, &spool_write, &spool, &error);
        if (status == VEXPLOT_OUTPUT_STOPPED) {
            vexplot_free_string(error);
            discard_spool(spool);
            std::cerr << "vexplot-convert: cannot write " << *output_path << ": " << std::strerror(spool.error)
                      << "\n";
            return kUsageExit;
        }
        if (status != 0) {
            discard_spool(spool);
            return conversion_failed(status, error);
        }
        if (!commit_spool(spool, *output_path)) {
            std::cerr << "vexplot-convert: cannot write " << *output_path << ": " << std::strerror(errno) << "\n";
            return kUsageExit;
        }
        return 0;
    }

    char* text = nullptr;
    const std::int32_t status = vexplot_convert(svg->c_str(), config_text, chosen, &text, &error);
    if (status != 0) {
        vexplot_free_string(text);
        return conversion_failed(status, error);
    }
    const std::string_view out(text ? text : "");
    bool written = false;
    if (output_path && *output_path != "-") {
        // One unbuffered write of the whole text.
        std::FILE* file = std::fopen(output_path->c_str(), "wb");
        if (file != nullptr) {
            std::setvbuf(file, nullptr, _IONBF, 0);
            written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
            if (std::fclose(file) != 0) written = false;
        }
        if (!written) problem = "cannot write " + *output_path + ": " + std::strerror(errno);
    } else {
        written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0;
        if (!written) problem = "cannot write to standard output";
    }
    vexplot_free_string(text);
    if (!written) {
        std::cerr << "vexplot-convert: " << problem << "\n";
        return kUsageExit;
    }
    return 0;
}
