// SPDX-License-Identifier: MIT
#include "platform/file_sync.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace platform {

bool SyncFile(std::FILE* file) {
    if (!file) return false;
    if (std::fflush(file) != 0) return false;
    return ::fsync(::fileno(file)) == 0;
}

bool SyncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int rc = ::fsync(fd);
    ::close(fd);
    return rc == 0;
}

bool WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path folder = target.parent_path();
    // Same folder as the target so the rename never crosses file systems.
    std::string tmpName = "." + target.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
                          std::to_string(counter.fetch_add(1));
    std::filesystem::path tmp = folder / tmpName;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = SyncFile(f) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, data, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    return true;
}

// The file being written beside the target, for the handler below; empty when none.
char g_spool[4096];

// Ctrl-C or a termination request while the file is written leaves no
// half-written file behind.
extern "C" void RemoveSpoolAndDie(int sig) {
    if (g_spool[0] != '\0') ::unlink(g_spool);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Removes the spool when the process is interrupted, for as long as it lives.
class SpoolGuard {
public:
    explicit SpoolGuard(const std::string& path) {
        std::memcpy(g_spool, path.c_str(), path.size() + 1);
        for (int i = 0; i < 3; ++i) {
            struct sigaction action {};
            if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN) {
                installed_[i] = false;  // stays ignored
                continue;
            }
            action.sa_handler = RemoveSpoolAndDie;
            sigemptyset(&action.sa_mask);
            installed_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
    ~SpoolGuard() {
        for (int i = 0; i < 3; ++i) {
            if (installed_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
        g_spool[0] = '\0';
    }
    SpoolGuard(const SpoolGuard&) = delete;
    SpoolGuard& operator=(const SpoolGuard&) = delete;

private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[3] {};
    bool installed_[3] = {false, false, false};
};

// In place: the old way for what a rename would change (a device, a pipe, a
// link, another owner's file). A short plain file is removed, so it is never
// taken for a finished one.
bool WriteInPlace(const std::filesystem::path& target, std::string_view bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, bytes);
    int saved = errno;
    const bool closed = ::close(fd) == 0;
    if (written && closed) return true;
    if (written) saved = errno;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(target.c_str());
    errno = saved;
    return false;
}

}  // namespace

bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes) {
    mode_t mode = 0;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid() || ::access(target.c_str(), W_OK) != 0)
            return WriteInPlace(target, bytes);
        mode = st.st_mode & 07777;
    } else {
        if (errno != ENOENT) return false;
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const std::filesystem::path folder = target.parent_path();
    std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    if (name.size() >= sizeof g_spool) return WriteInPlace(target, bytes);
    // A stop that comes between creating the file and the handler that
    // removes it waits until the handler is in place.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
    ::pthread_sigmask(SIG_BLOCK, &stops, &before);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    std::optional<SpoolGuard> guard;
    if (fd >= 0) guard.emplace(name);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) return false;
    // No fsync: an export is not a settings file, and the rename over an
    // existing file is ordered after its data by the file systems we run on.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes);
    int saved = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(name.c_str(), target.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) ::unlink(name.c_str());
    errno = saved;
    return ok;
}

}  // namespace platform
