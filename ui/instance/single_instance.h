// SPDX-License-Identifier: MIT
// One interactive window per user: a lock file taken first, then a local
// socket named after the main window on which later starts hand over their
// job path. Both live in the user's private runtime folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ui/instance/handover_message.h"

class QLockFile;

namespace cut_ui {

inline constexpr const char* kInstanceLockName = "OrmelCutToolSingleInstance.lock";
inline constexpr const char* kInstanceServerName = "OrmelCutToolMainWindow";

// Reads one environment variable; null when unset.
using EnvLookup = std::function<const char*(const char*)>;

struct RuntimeFolder {
    std::filesystem::path folder;  // empty on failure
    std::string error;             // why there is none
};

// True when `folder` is a directory owned by `uid` with permissions exactly
// 0700; otherwise false and, when `why` is given, the reason.
bool IsPrivateFolder(const std::filesystem::path& folder, uid_t uid, std::string* why = nullptr);

// $XDG_RUNTIME_DIR when it is set; it must be absolute and private (a bad one
// is refused, never replaced, since that would split the users' instances).
// Unset: /run/user/<uid> when it exists and is private, else
// ($XDG_CACHE_HOME or $HOME/.cache)/ormelcut-runtime, created 0700 and
// checked. Nothing under the shared /tmp, where another user could have made
// the folder first.
RuntimeFolder FindRuntimeFolder(const EnvLookup& env, uid_t uid,
                                const std::filesystem::path& systemRuntimeRoot = "/run/user");

// Why `folder` cannot hold the socket (path longer than a local socket
// address allows); empty when it can.
std::string SocketPathProblem(const std::filesystem::path& folder);

// The running instance's side: the lock and the hand-over server.
class SingleInstance {
public:
    // Receives a resolved job path; returns the answer for the sender.
    using JobHandler = std::function<bool(const std::string& path)>;

    explicit SingleInstance(std::filesystem::path folder, uid_t servedUid);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock (a lock left by a process that is gone is taken over);
    // false when a live process holds it or the lock file cannot be made.
    bool Acquire();
    // Stops serving and releases the lock; safe to call when not held.
    void Release();
    bool Held() const;

    // Serves hand-overs on the Qt event loop of this thread: `onJob` gets the
    // resolved path, then `onServed` runs (the window comes to the front),
    // then the sender gets the answer. A socket file left by a killed
    // instance is replaced. Needs the lock; false when listening failed
    // (`error` says why).
    bool Listen(JobHandler onJob, std::function<void()> onServed, std::string* error = nullptr);
    void StopListening();
    // While `busy` holds (the window is cutting), a hand-over is answered
    // kHandoverBusy and never reaches the job handler; the window still
    // comes to the front, so the user sees why.
    void SetBusyCheck(std::function<bool()> busy) { busyCheck_ = std::move(busy); }
    // An incomplete message is dropped after this long (default 10 s).
    void SetMessageTimeout(std::chrono::milliseconds timeout);

    std::filesystem::path LockPath() const { return folder_ / kInstanceLockName; }
    std::filesystem::path SocketPath() const { return folder_ / kInstanceServerName; }

private:
    class Server;
    std::filesystem::path folder_;
    uid_t servedUid_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<Server> server_;
    std::chrono::milliseconds messageTimeout_{10000};
    std::function<bool()> busyCheck_;
};

// True while a live process holds the lock in `folder` (or is writing it).
bool LockHolderAlive(const std::filesystem::path& folder);

enum class ForwardOutcome {
    Accepted,  // the window loaded the job
    Refused,   // the window answered 0, or closed without an answer
    Busy,      // the window is cutting and did not take the job
    NotFound,  // nothing listening
};

struct ForwardOptions {
    // How long to keep trying to connect while the lock holder is alive but
    // not listening yet (it is still loading its own job).
    std::chrono::milliseconds findWait{5000};
    std::chrono::milliseconds retryInterval{50};
    // How long the window may take to load the job and answer.
    std::chrono::milliseconds replyWait{120000};
    // False stops the wait early (the lock holder went away); null: always true.
    std::function<bool()> holderAlive;
    // Called before each retry (tests).
    std::function<void()> onRetry;
};

// The second start's side, without Qt: connects to the socket in `folder`,
// checks the listener is the same user, sends the request and waits for the
// answer.
ForwardOutcome SendHandover(const std::filesystem::path& folder, const HandoverRequest& request,
                            const ForwardOptions& options);

// SendHandover plus the tool-log lines of a hand-over; true when a running
// window was found and answered, whether or not it loaded the job; false when
// none was found or it was cutting (`outcome` tells which).
bool ForwardToRunningInstance(const std::filesystem::path& folder, const HandoverRequest& request,
                              const ForwardOptions& options, ForwardOutcome* outcome = nullptr);

}  // namespace cut_ui
