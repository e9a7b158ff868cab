// SPDX-License-Identifier: MIT
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace platform {

namespace {

// A function-local static, so the override exists from first use and is shared by
// SetStartedProgramFolder and ExecutableFolder; an empty path means no override was set.
std::filesystem::path& StartedProgramFolder() {
    static std::filesystem::path folder;
    return folder;
}

}  // namespace

void SetStartedProgramFolder(const std::filesystem::path& folder) { StartedProgramFolder() = folder; }

std::filesystem::path ExecutableFolder() {
    // An override set earlier wins over the executable's own location, so a helper program finds
    // the files beside the program that started it.
    if (!StartedProgramFolder().empty()) return StartedProgramFolder();
    std::error_code ec;
    // Linux exposes the running executable as the link /proc/self/exe; when it cannot be read, the
    // error code gives an empty path instead of an exception.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path();
}

std::filesystem::path UserConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Relative values are invalid by the XDG rules and would land in the cwd.
    if (xdg && *xdg && xdg[0] == '/') return std::filesystem::path(xdg);
    const char* home = std::getenv("HOME");
    if (home && *home) return std::filesystem::path(home) / ".config";
    // sysconf returns -1 when the limit is indeterminate, and a 16384-byte buffer is used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    // The reentrant lookup leaves result null when the user has no entry; a null or empty home
    // field also counts as unknown.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
        *result->pw_dir)
        return std::filesystem::path(result->pw_dir) / ".config";
    return {};
}

std::filesystem::path TempFolder() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::temp_directory_path(ec);
    if (ec) return {};
    return p;
}

std::filesystem::path PrivateFolderPath(const std::string& name) {
    const char* tmpdir = std::getenv("TMPDIR");
    // Only absolute values are taken, so an empty or relative TMPDIR cannot place the folder under
    // the current directory.
    if (tmpdir && tmpdir[0] == '/') return std::filesystem::path(tmpdir) / name;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::filesystem::path(runtime) / name;
    // The effective user id in the name keeps users apart in /tmp: name "cache" for uid 1000 gives
    // /tmp/cache-1000.
    return std::filesystem::path("/tmp") / (name + "-" + std::to_string(::geteuid()));
}

bool EnsurePrivateFolder(const std::filesystem::path& folder, std::string& why) {
    why.clear();
    // EEXIST is not an error here: an existing entry goes through the same checks below as a new
    // one, whoever made it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = folder.string() + " cannot be created: " + std::strerror(errno);
        return false;
    }
    // lstat: a link planted in a shared folder must not decide where we write.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        why = folder.string() + " cannot be read: " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        why = folder.string() + " is a link";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = folder.string() + " is not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        why = folder.string() + " belongs to another user";
        return false;
    }
    // Any group or other permission bit counts as open; chmod runs only then, so a folder already
    // at 0700 is left untouched.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        why = folder.string() + " is open to other users and cannot be closed";
        return false;
    }
    return true;
}

}  // namespace platform
