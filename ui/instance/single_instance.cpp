// SPDX-License-Identifier: MIT
#include "ui/instance/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <deque>
#include <thread>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "log/logger.h"

namespace cut_ui {
namespace fs = std::filesystem;

namespace {

QString ToQString(const fs::path& p) { return QString::fromStdString(p.string()); }

// The user on the other end of a connected local socket; -1 when unknown.
long long PeerUid(int fd) {
    // SO_PEERCRED gives the credentials the peer had when it connected. The length check rejects a
    // reply shorter than the struct.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return -1;
    return static_cast<long long>(cred.uid);
}

// The zero fill keeps sun_path NUL-terminated. A path of exactly sizeof sun_path bytes is rejected
// because no room is left for the terminator.
bool FillAddress(const fs::path& socketPath, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string s = socketPath.string();
    if (s.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, s.data(), s.size());
    return true;
}

// HOME is used only when it is absolute; otherwise the home folder comes from the password
// database.
std::string HomeOf(const EnvLookup& env, uid_t uid) {
    if (const char* home = env("HOME"); home && *home == '/') return home;
    // Same lookup the login did; the reentrant call keeps this thread-safe.
    passwd pw{};
    passwd* found = nullptr;
    // The 16 KiB buffer holds the entry's strings. If the entry does not fit, getpwuid_r fails and
    // the result is empty.
    std::string buffer(16384, '\0');
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

}  // namespace

// stat follows links, so a link to a private folder passes. The owner must be `uid`, and the mask
// 07777 also counts the setuid, setgid and sticky bits. For example, mode 0750 fails with "has
// mode 0750 instead of 0700".
bool IsPrivateFolder(const fs::path& folder, uid_t uid, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0) return fail("does not exist");
    if (!S_ISDIR(st.st_mode)) return fail("is not a folder");
    if (st.st_uid != uid) return fail("is owned by another user (uid " + std::to_string(st.st_uid) + ")");
    if ((st.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return fail(std::string("has mode ") + mode + " instead of 0700");
    }
    return true;
}

// The search order is: XDG_RUNTIME_DIR, then systemRuntimeRoot/uid, then a folder under the cache
// home. A set, non-empty XDG_RUNTIME_DIR decides alone, so if it fails the error is returned with
// no fallback.
RuntimeFolder FindRuntimeFolder(const EnvLookup& env, uid_t uid, const fs::path& systemRuntimeRoot) {
    RuntimeFolder out;
    std::string why;
    if (const char* xdg = env("XDG_RUNTIME_DIR"); xdg && *xdg) {
        const fs::path p = xdg;
        if (!p.is_absolute()) {
            out.error = "XDG_RUNTIME_DIR (" + p.string() + ") is not an absolute path";
        } else if (!IsPrivateFolder(p, uid, &why)) {
            out.error = "XDG_RUNTIME_DIR (" + p.string() + ") " + why;
        } else {
            out.folder = p;
        }
        return out;
    }
    // The folder the login manager makes even when the variable got lost (su, env -i).
    if (!systemRuntimeRoot.empty()) {
        const fs::path run = systemRuntimeRoot / std::to_string(uid);
        // A folder here that is not private is passed over silently, and the cache folder is tried
        // instead.
        if (IsPrivateFolder(run, uid)) {
            out.folder = run;
            return out;
        }
    }
    fs::path cache;
    // Only an absolute XDG_CACHE_HOME is honoured; anything else falls back to HOME/.cache.
    if (const char* xc = env("XDG_CACHE_HOME"); xc && *xc == '/') {
        cache = xc;
    } else {
        const std::string home = HomeOf(env, uid);
        if (home.empty()) {
            out.error = "XDG_RUNTIME_DIR is not set and the home folder is unknown";
            return out;
        }
        cache = fs::path(home) / ".cache";
    }
    const fs::path dir = cache / "ormelcut-runtime";
    std::error_code ec;
    // Errors from create_directories and mkdir are ignored, since mkdir also fails when the folder
    // already exists. The lstat below decides the outcome.
    fs::create_directories(cache, ec);
    ::mkdir(dir.c_str(), 0700);
    struct stat st{};
    // lstat, unlike stat, reports a link itself rather than its target, so a planted link is
    // caught below.
    if (::lstat(dir.c_str(), &st) != 0) {
        out.error = "cannot create " + dir.string() + ": " + std::strerror(errno);
        return out;
    }
    // Our own folder with loose permissions (an old umask) is tightened; a
    // link or a foreign folder is refused below.
    if (!S_ISLNK(st.st_mode) && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 07777) != 0700)
        ::chmod(dir.c_str(), 0700);
    // After a chmod, IsPrivateFolder stats the folder again, so a tightened folder passes while a
    // failed chmod is still reported.
    if (S_ISLNK(st.st_mode)) {
        out.error = dir.string() + " is a symbolic link";
    } else if (!IsPrivateFolder(dir, uid, &why)) {
        out.error = dir.string() + " " + why;
    } else {
        out.folder = dir;
    }
    return out;
}

// The socket name is checked with the same FillAddress the sender uses, so a folder accepted here
// is one both sides can address.
std::string SocketPathProblem(const fs::path& folder) {
    sockaddr_un addr{};
    if (FillAddress(folder / kInstanceServerName, addr)) return {};
    return "the runtime folder path is too long for a local socket: " + folder.string();
}

// ---------------------------------------------------------------------------

class SingleInstance::Server {
public:
    // `busy` is the owner's check, read at each hand-over (it may be set later).
    Server(uid_t servedUid, JobHandler onJob, std::function<void()> onServed, std::chrono::milliseconds timeout,
           const std::function<bool()>* busy)
        : servedUid_(servedUid), onJob_(std::move(onJob)), onServed_(std::move(onServed)), timeout_(timeout),
          busy_(busy) {
        // The lambda captures `this`. server_ is a member, so the connection dies with the Server.
        QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] { OnNewConnection(); });
    }

    bool Listen(const fs::path& socketPath, std::string* error) {
        // Only the lock holder gets here, so a socket file left behind by a
        // killed instance is safe to remove.
        QLocalServer::removeServer(ToQString(socketPath));
        // UserAccessOption limits the socket file to its owner; PeerUid still checks each
        // connection below.
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        if (server_.listen(ToQString(socketPath))) return true;
        if (error) *error = server_.errorString().toStdString();
        return false;
    }

private:
    // QPointer becomes null once the socket is deleted (deleteLater on disconnect), which is how
    // Drain tells that a sender has gone.
    struct Pending {
        QPointer<QLocalSocket> socket;
        std::string path;
    };

    void OnNewConnection() {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const long long peer = PeerUid(static_cast<int>(socket->socketDescriptor()));
            // An unknown peer (-1) never matches a uid, so it is refused like a foreign one.
            if (peer != static_cast<long long>(servedUid_)) {
                cut_core::LogWarn("SingleInstance: refused a hand-over from uid %lld", peer);
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto buffer = std::make_shared<std::string>();
            // buffer and done are shared by the time-out and the readyRead handler. Whichever sets
            // done first is the only one that acts. The timer's context is the socket, so deleting
            // the socket cancels it.
            auto done = std::make_shared<bool>(false);
            // A sender that never finishes its message does not keep a socket forever.
            QTimer::singleShot(timeout_, socket, [socket, done] {
                if (*done) return;
                *done = true;
                cut_core::LogWarn("SingleInstance: incomplete hand-over message dropped");
                socket->abort();
                socket->deleteLater();
            });
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, done] {
                // Bytes are read even after done, so data arriving after the verdict does not pile
                // up in the socket.
                const QByteArray bytes = socket->readAll();
                if (*done) return;
                buffer->append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
                HandoverRequest request;
                std::size_t consumed = 0;
                // Decoding always restarts from the buffer's start. Bytes after a complete message
                // are never used, because done is set.
                switch (DecodeHandover(*buffer, request, consumed)) {
                    case HandoverDecode::NeedMore: return;
                    case HandoverDecode::Invalid:
                        *done = true;
                        cut_core::LogWarn("SingleInstance: malformed hand-over message dropped");
                        socket->abort();
                        socket->deleteLater();
                        return;
                    case HandoverDecode::Complete:
                        *done = true;
                        // The path is resolved against the sender's folder here, before the job is
                        // queued.
                        queue_.push_back({QPointer<QLocalSocket>(socket), ResolveHandoverPath(request)});
                        Drain();
                        return;
                }
            });
        }
    }

    // One job at a time, also when loading one runs a nested event loop.
    void Drain() {
        // A nested event loop inside onJob_ can complete another message and re-enter Drain. The
        // guard only lets it queue, and the outer loop serves it next.
        if (draining_) return;
        draining_ = true;
        while (!queue_.empty()) {
            // The entry is copied before pop_front, which destroys the front.
            Pending next = queue_.front();
            queue_.pop_front();
            // The sender gave up waiting and has already reported failure.
            if (!next.socket || next.socket->state() != QLocalSocket::ConnectedState) continue;
            // Only entries whose sender is still connected get past the check above.
            cut_core::LogInfo("SingleInstance: job handed over: %s", next.path.c_str());
            // The answer starts as Busy and stays so only when the busy check says the window is
            // cutting.
            char answer = kHandoverBusy;
            // busy_ points at the owner's check and is read at each job, so a check set after
            // Listen applies. An empty function counts as not busy.
            if (*busy_ && (*busy_)()) {
                cut_core::AppendToolLog("SingleInstance: cutting, job not taken: " + next.path);
            } else {
                // Without a handler the answer is Refused.
                answer = onJob_ && onJob_(next.path) ? kHandoverAccepted : kHandoverRefused;
            }
            // onServed_ runs for busy jobs too, before the answer is written.
            if (onServed_) onServed_();
            // onJob_ or onServed_ can run an event loop during which the sender disconnects and
            // its socket is deleted, so the pointer is checked again.
            if (!next.socket) continue;
            next.socket->write(&answer, 1);
            next.socket->flush();
            // The disconnected signal connected earlier then deletes the socket.
            next.socket->disconnectFromServer();
        }
        draining_ = false;
    }

    QLocalServer server_;
    uid_t servedUid_;
    JobHandler onJob_;
    std::function<void()> onServed_;
    std::chrono::milliseconds timeout_;
    std::deque<Pending> queue_;
    bool draining_ = false;
    const std::function<bool()>* busy_;
};

SingleInstance::SingleInstance(fs::path folder, uid_t servedUid) : folder_(std::move(folder)), servedUid_(servedUid) {}

SingleInstance::~SingleInstance() { Release(); }

// Release runs first, so a second call drops this object's own server and lock before trying
// again. The result is false while another live process holds the lock.
bool SingleInstance::Acquire() {
    Release();
    auto lock = std::make_unique<QLockFile>(ToQString(LockPath()));
    // The default treats a 30 s old lock as stale even while its owner runs;
    // only a lock whose process is gone may be taken over.
    lock->setStaleLockTime(0);
    // setStaleLockTime(0) above turns off age-based staleness, so only the ownerless case below
    // can take a lock over.
    if (!lock->tryLock(0)) {
        // A lock file without a readable owner is normally one being written
        // this instant; one that stays so (its owner died right after
        // creating it) would otherwise lock the user out for good. Qt removes
        // it only when no process holds its file lock.
        qint64 pid = 0;
        QString host;
        QString app;
        std::error_code ec;
        const auto written = fs::last_write_time(LockPath(), ec);
        // A lock counts as ownerless when its info cannot be read or names no positive pid.
        const bool ownerless = !lock->getLockInfo(&pid, &host, &app) || pid <= 0;
        // Takeover needs the file to be older than 5 seconds. If its time cannot be read (ec set),
        // the lock is left alone.
        if (!ec && ownerless && fs::file_time_type::clock::now() - written > std::chrono::seconds(5) &&
            lock->removeStaleLockFile() && lock->tryLock(0)) {
            lock_ = std::move(lock);
            return true;
        }
        return false;
    }
    lock_ = std::move(lock);
    return true;
}

void SingleInstance::Release() {
    // The server goes before the lock, so no listening socket outlives the lock that justified
    // removing a stale socket file.
    server_.reset();
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

bool SingleInstance::Held() const { return lock_ != nullptr; }

// Listen needs a held lock from Acquire, and a socket path that fits the address.
bool SingleInstance::Listen(JobHandler onJob, std::function<void()> onServed, std::string* error) {
    if (!lock_) {
        if (error) *error = "the single-instance lock is not held";
        return false;
    }
    if (std::string problem = SocketPathProblem(folder_); !problem.empty()) {
        if (error) *error = problem;
        return false;
    }
    // The server gets the address of busyCheck_, which outlives it because server_ is reset in
    // Release and in the destructor.
    server_ = std::make_unique<Server>(servedUid_, std::move(onJob), std::move(onServed), messageTimeout_, &busyCheck_);
    if (server_->Listen(SocketPath(), error)) return true;
    // After a failed listen no server remains, so Listen can be called again.
    server_.reset();
    return false;
}

void SingleInstance::StopListening() { server_.reset(); }

void SingleInstance::SetMessageTimeout(std::chrono::milliseconds timeout) { messageTimeout_ = timeout; }

// Returns false when there is no lock file. An unwritten file counts as alive. Otherwise the pid
// is probed with signal 0, where EPERM still means the process exists.
bool LockHolderAlive(const fs::path& folder) {
    QLockFile lock(ToQString(folder / kInstanceLockName));
    qint64 pid = 0;
    QString host;
    QString app;
    std::error_code ec;
    if (!fs::exists(folder / kInstanceLockName, ec)) return false;
    // Created but not written yet: its owner is busy taking it.
    if (!lock.getLockInfo(&pid, &host, &app) || pid <= 0) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// ---------------------------------------------------------------------------

namespace {

// Owns one descriptor and closes it once. Copying is deleted so no second close can happen.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte send is treated as failure so the loop cannot spin.
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The answer byte, or 0 when none came in time.
char ReadAnswer(int fd, std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so retries after EINTR do not stretch the total wait.
    const auto deadline = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) return 0;
        pollfd p{fd, POLLIN, 0};
        // The remaining time is clamped to 2^30 ms so it fits poll's int timeout.
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (r < 0 && errno == EINTR) continue;
        // A time-out or poll error gives 0, which SendHandover maps to Refused.
        if (r <= 0) return 0;
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        // recv returns 0 when the peer closes without answering, which also gives 0.
        return n == 1 ? answer : 0;
    }
}

}  // namespace

// Connecting is retried until findWait runs out; after that, the message is sent once and a single
// answer byte is awaited for replyWait.
ForwardOutcome SendHandover(const fs::path& folder, const HandoverRequest& request, const ForwardOptions& options) {
    using Clock = std::chrono::steady_clock;
    sockaddr_un addr{};
    if (!FillAddress(folder / kInstanceServerName, addr)) return ForwardOutcome::NotFound;
    const auto deadline = Clock::now() + options.findWait;

    int raw = -1;
    for (;;) {
        // SOCK_CLOEXEC keeps the descriptor out of programs this process later starts.
        raw = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (raw < 0) return ForwardOutcome::NotFound;
        if (::connect(raw, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
        const int e = errno;
        ::close(raw);
        raw = -1;
        // Not listening yet (first start still loading) or a socket file left
        // by a killed instance: worth waiting for while the lock holder lives.
        const bool retryable = e == ENOENT || e == ECONNREFUSED || e == EAGAIN || e == EINTR;
        // Other errors, such as EACCES, end the search at once.
        const auto now = Clock::now();
        if (!retryable || now >= deadline) return ForwardOutcome::NotFound;
        // holderAlive lets the wait stop early once the lock holder is known to be dead.
        if (options.holderAlive && !options.holderAlive()) return ForwardOutcome::NotFound;
        if (options.onRetry) options.onRetry();
        // Each sleep is capped at the time left, so the loop never sleeps past the deadline.
        std::this_thread::sleep_for(std::min<Clock::duration>(options.retryInterval, deadline - now));
    }
    // The peer must run as this process's effective uid; a mismatch reports NotFound rather than
    // sending the path.
    Fd fd(raw);
    // The folder is private, but the job path goes to nobody but ourselves.
    if (PeerUid(fd.get()) != static_cast<long long>(::geteuid())) return ForwardOutcome::NotFound;

    const std::string message = EncodeHandover(request);
    // A request that cannot be encoded counts as Refused, not NotFound, because an instance was
    // reached.
    if (message.empty() || !SendAll(fd.get(), message)) return ForwardOutcome::Refused;
    switch (ReadAnswer(fd.get(), options.replyWait)) {
        case kHandoverAccepted: return ForwardOutcome::Accepted;
        case kHandoverBusy: return ForwardOutcome::Busy;
        default: return ForwardOutcome::Refused;
    }
}

// Returns true when a running instance was reached and did not answer Busy, so a failed send or a
// refusal also gives true. NotFound and Busy give false.
bool ForwardToRunningInstance(const fs::path& folder, const HandoverRequest& request, const ForwardOptions& options,
                              ForwardOutcome* outcome) {
    const ForwardOutcome result = SendHandover(folder, request, options);
    if (outcome) *outcome = result;
    switch (result) {
        case ForwardOutcome::NotFound:
            cut_core::AppendToolLog("SingleInstance: existing mutex held but main window not found");
            return false;
        case ForwardOutcome::Busy:
            cut_core::AppendToolLog("SingleInstance: existing instance is cutting, job not handed over");
            return false;
        case ForwardOutcome::Refused:
            cut_core::AppendToolLog("SingleInstance: failed to forward job to existing instance");
            cut_core::AppendToolLog("SingleInstance: activated existing instance without reloading job");
            return true;
        case ForwardOutcome::Accepted:
            cut_core::AppendToolLog("SingleInstance: activated existing instance");
            return true;
    }
    return false;
}

}  // namespace cut_ui
