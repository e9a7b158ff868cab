// SPDX-License-Identifier: MIT
// A folder of the test's own under /tmp, and reading files back whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// Made on construction, removed with everything in it on destruction.
class TempDir {
public:
    explicit TempDir(const std::string& name = "ormel-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes `text` to `file` (relative to the folder, or absolute), making its
    // folders; the full path.
    std::string Write(const std::filesystem::path& file, const std::string& text) const;

private:
    std::filesystem::path path_;
};

// The whole file; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

// The messages of <tempRoot>/OrmelDesk/tool.log without their time stamps.
std::vector<std::string> ToolLogMessages(const std::filesystem::path& tempRoot);

}  // namespace test_support
