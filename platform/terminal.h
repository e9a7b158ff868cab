// SPDX-License-Identifier: MIT
// The terminal side of a long command-line run: the user's interrupt
// (Ctrl-C) turned into a flag the run checks, so that it can stop cleanly
// instead of dying half way, and whether progress goes to a terminal.
#pragma once

#include <atomic>
#include <memory>

namespace platform {

class InterruptScope {
public:
    // Inactive: the process keeps its current handling and the flag stays clear.
    explicit InterruptScope(bool active);
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    // Set by the first interrupt while the scope is active; a second one ends
    // the process the usual way. Safe to read from any thread.
    static const std::atomic<bool>& Flag();

private:
    bool active_;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// For a command-line run: a write to a closed pipe or terminal, or past the
// file-size limit, fails as an error the run reports instead of ending the
// process half way (with a cut half sent or a file half written).
void IgnoreWriteSignals();

// Whether standard error is a terminal (a progress bar can redraw its line).
bool StderrIsTerminal();

}  // namespace platform
