// vexplot-convert: converts one SVG file into cutter command text through the
// engine's C interface, the same way a host application would call it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ffi/vexplot.h"

namespace {

constexpr int kUsageExit = 2;

constexpr const char* kUsage = "usage: vexplot-convert IN.svg [--config FILE.json] [--format N] [-o OUT]";

void print_help() {
    std::cout << kUsage << "\n\n"
              << "Converts an SVG document into cutter command text with the vexplot engine.\n\n"
              << "  IN.svg              the SVG document; \"-\" reads standard input\n"
              << "  --config FILE.json  cut configuration (JSON); without it every field keeps its default\n"
              << "  --format N          output format: 0 Brevan, 1 Toleno, 2 HPGL (default),\n"
              << "                      3 path text, 4 Brevan plain, 5 Toleno plain\n"
              << "  -o OUT              write the text to OUT instead of standard output\n"
              << "                      (OUT is only written when the conversion succeeds)\n"
              << "  --version           print the engine version and exit\n"
              << "  -h, --help          print this help and exit\n\n"
              << "Exit status:\n"
              << "  0   the text was written\n"
              << "  2   usage error: missing input, unknown or repeated option, bad --format value,\n"
              << "      unreadable input or configuration file, unwritable output\n"
              << "  N   the engine refused the conversion with status -N (1 SVG, 2 invalid argument or\n"
              << "      configuration value, 3 JSON, 99 internal); its error text goes to standard error\n";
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

    std::string problem;
    const auto svg = read_file(*input, problem);
    if (!svg) return usage_error(problem);
    std::optional<std::string> config;
    if (config_path) {
        config = read_file(*config_path, problem);
        if (!config) return usage_error(problem);
    }

    char* text = nullptr;
    char* error = nullptr;
    const std::int32_t status =
        vexplot_convert(svg->c_str(), config ? config->c_str() : nullptr, format.value_or(2), &text, &error);
    if (status != 0) {
        std::cerr << (error ? error : "conversion failed") << "\n";
        vexplot_free_string(error);
        vexplot_free_string(text);
        // The status is a small negative code; its absolute value is the exit status.
        const std::int64_t code = status < 0 ? -static_cast<std::int64_t>(status) : status;
        return code >= 1 && code <= 255 ? static_cast<int>(code) : 1;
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
