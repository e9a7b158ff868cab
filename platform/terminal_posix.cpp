// SPDX-License-Identifier: MIT
#include "platform/terminal.h"

#include <csignal>
#include <unistd.h>

namespace platform {
namespace {

// Shared by every scope: an active scope clears it when constructed and nothing clears it
// afterwards, so a caught interrupt stays visible after the scope ends.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void OnInterrupt(int) { g_interrupted.store(true); }

}  // namespace

struct InterruptScope::Saved {
    struct sigaction previous {};
};

InterruptScope::InterruptScope(bool active) : active_(active) {
    if (!active_) return;
    // Cleared before the handler goes in, so an interrupt from an earlier scope cannot stop this
    // run.
    g_interrupted.store(false);
    saved_ = std::make_unique<Saved>();
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND: a second Ctrl-C ends the process. No SA_RESTART, so a
    // blocking connect is interrupted too.
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, &saved_->previous);
}

InterruptScope::~InterruptScope() {
    if (!active_) return;
    // Restores the handling saved at construction, whether or not an interrupt has already reset
    // it.
    sigaction(SIGINT, &saved_->previous, nullptr);
}

const std::atomic<bool>& InterruptScope::Flag() { return g_interrupted; }

void IgnoreWriteSignals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace platform
