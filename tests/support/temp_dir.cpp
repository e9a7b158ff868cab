// SPDX-License-Identifier: MIT
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& name) {
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    // mkdtemp replaces XXXXXX in place with a unique suffix and creates the folder, so tests using
    // the same name still get separate folders; failure throws.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
}

std::string TempDir::Write(const fs::path& file, const std::string& text) const {
    // An absolute file replaces path_ under operator/, so the file is then written outside the
    // folder.
    const fs::path p = path_ / file;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

std::string ReadFile(const fs::path& file) {
    // A file that cannot be opened gives nothing to copy, so the result is "".
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> ToolLogMessages(const fs::path& tempRoot) {
    // Each line starts with "YYYY-MM-DD HH:MM:SS ".
    constexpr std::size_t kStamp = 20;
    std::vector<std::string> out;
    std::ifstream in(tempRoot / "OrmelDesk" / "tool.log");
    for (std::string line; std::getline(in, line);) out.push_back(line.size() > kStamp ? line.substr(kStamp) : line);
    return out;
}

}  // namespace test_support
