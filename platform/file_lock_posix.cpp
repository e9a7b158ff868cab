// SPDX-License-Identifier: MIT
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FileLock::FileLock(const std::filesystem::path& lockFile) {
    // A created lock file is readable and writable by its owner only; O_CLOEXEC keeps the
    // descriptor out of started programs.
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    int rc;
    do {
        // Without LOCK_NB this blocks until every other holder lets go; an interrupting signal
        // retries.
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    // On failure fd_ stays -1 and Locked() returns false.
    if (rc != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
}

}  // namespace platform
