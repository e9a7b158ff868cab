// SPDX-License-Identifier: MIT
// Advisory whole-file lock shared between threads and processes.
#pragma once

#include <filesystem>

namespace platform {

// Holds an exclusive advisory lock on a lock file (created when missing) for
// its lifetime. Each instance opens its own descriptor, so two instances in one
// process exclude each other just like two processes do.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // True when the lock is held.
    bool Locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
