// SPDX-License-Identifier: MIT
// The lock, the runtime folder and the hand-over between two SingleInstance
// ends in one process: the client runs on a thread, the server on this
// thread's event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "log/logger.h"
#include "support/wait_for.h"
#include "ui/instance/single_instance.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cut_ui::ForwardOptions;
using cut_ui::ForwardOutcome;
using cut_ui::HandoverRequest;
using cut_ui::SingleInstance;

// Runs `work` on a thread while this thread serves Qt events, until it ends.
template <class F>
auto WhileServing(F work) {
    // std::launch::async runs `work` on its own thread. This thread keeps serving Qt events, so a
    // server created here can answer while the client blocks.
    auto future = std::async(std::launch::async, std::move(work));
    QEventLoop loop;
    QTimer poll;
    // Every 2 ms the timer checks whether the work has finished and ends the loop once it has. The
    // loop has no time limit of its own.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (future.wait_for(0s) == std::future_status::ready) loop.quit();
    });
    poll.start(2);
    loop.exec();
    // get() returns the work's result, or rethrows any exception it threw.
    return future.get();
}

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X characters in place, so `pattern` ends up holding the new
        // folder's path.
        char pattern[] = "/tmp/ormel-si-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        run_ = root_ / "run";
        fs::create_directories(run_);
        // run_ is owner-only, as a runtime folder must be.
        fs::permissions(run_, fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(root_ / "tmp");
        // The tool log goes to this test's tmp/, where ToolLog reads it. TearDown resets it before
        // deleting the folder.
        cut_core::SetToolTempRoot(root_ / "tmp");
    }
    void TearDown() override {
        cut_core::SetToolTempRoot({});
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing in TearDown.
        fs::remove_all(root_, ec);
    }

    ForwardOutcome Send(const HandoverRequest& request, ForwardOptions options = Quick()) {
        return WhileServing([&] { return cut_ui::SendHandover(run_, request, options); });
    }
    // A findWait of 0 means a sender does not wait for a server that is not listening yet.
    // replyWait leaves ample time for the answer.
    static ForwardOptions Quick() {
        ForwardOptions o;
        o.findWait = 0ms;
        o.replyWait = 20s;
        return o;
    }
    // What a raw client gets back after sending `bytes`: the answer or "" at end of stream.
    std::string SendRaw(const std::string& bytes) {
        // A raw client sends bytes that SendHandover would never encode, so the tests can check
        // what the server does with them.
        return WhileServing([&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // sun_path has a fixed size. A root under /tmp keeps the path short enough for strcpy.
            std::strcpy(addr.sun_path, (run_ / cut_ui::kInstanceServerName).c_str());
            std::string reply = "no connection";
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                reply.clear();
                char buf[64];
                // Reads until the end of the stream, so "" means the server closed the connection
                // without an answer.
                for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
            }
            ::close(fd);
            return reply;
        });
    }
    std::vector<std::string> ToolLog() {
        std::vector<std::string> out;
        std::ifstream in(root_ / "tmp" / "OrmelDesk" / "tool.log");
        // Drops the first 20 characters of each line, the prefix written before the message, to
        // leave only the message text. Shorter lines are kept whole.
        for (std::string line; std::getline(in, line);) out.push_back(line.size() > 20 ? line.substr(20) : line);
        return out;
    }

    fs::path root_;
    fs::path run_;
};

TEST_F(InstanceTest, RuntimeFolderMustBePrivateAndNeverFallsBackToTmp) {
    const uid_t me = ::geteuid();
    auto makeDir = [&](const fs::path& p, mode_t mode) {
        fs::create_directories(p);
        ::chmod(p.c_str(), mode);
        return p.string();
    };
    const std::string good = makeDir(root_ / "xdg-good", 0700);
    const std::string loose = makeDir(root_ / "xdg-loose", 0755);
    const std::string foreign = makeDir(root_ / "xdg-foreign", 0700);
    // Giving a folder to uid 65534 only works with privileges. Without them the "foreign" folders
    // stay this user's own, and the cases expect them to be accepted.
    const bool canChown = ::chown(foreign.c_str(), 65534, 65534) == 0;
    makeDir(root_ / "cache-loose" / "ormelcut-runtime", 0755);
    const std::string foreignCache = makeDir(root_ / "cache-foreign" / "ormelcut-runtime", 0700);
    if (canChown) {
        ASSERT_EQ(::chown(foreignCache.c_str(), 65534, 65534), 0);
    }
    fs::create_directories(root_ / "cache-link");
    // The cache entry is a symbolic link to a good private folder, so only the link itself can be
    // the reason for refusal.
    fs::create_symlink(good, root_ / "cache-link" / "ormelcut-runtime");
    // The login's folder is expected at <system root>/<uid>.
    makeDir(root_ / "sys" / std::to_string(me), 0700);

    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        const char* systemRoot;
        std::string folder;  // expected; empty: refused
        const char* reason;  // part of the refusal
    } cases[] = {
        {"private XDG_RUNTIME_DIR", {{"XDG_RUNTIME_DIR", good}}, "", good, ""},
        {"XDG_RUNTIME_DIR open to others", {{"XDG_RUNTIME_DIR", loose}, {"HOME", root_.string()}}, "", "",
         "mode 0755"},
        {"XDG_RUNTIME_DIR of another user", {{"XDG_RUNTIME_DIR", foreign}}, "", canChown ? "" : foreign,
         "owned by another user"},
        {"relative XDG_RUNTIME_DIR", {{"XDG_RUNTIME_DIR", "run"}}, "", "", "not an absolute path"},
        {"missing XDG_RUNTIME_DIR folder", {{"XDG_RUNTIME_DIR", (root_ / "nope").string()}}, "", "",
         "does not exist"},
        {"unset: the login's folder", {{"HOME", (root_ / "home").string()}}, "sys",
         (root_ / "sys" / std::to_string(me)).string(), ""},
        {"unset: made under HOME", {{"HOME", (root_ / "home").string()}}, "no-sys",
         (root_ / "home" / ".cache" / "ormelcut-runtime").string(), ""},
        {"unset: our loose cache folder is tightened", {{"XDG_CACHE_HOME", (root_ / "cache-loose").string()}},
         "no-sys", (root_ / "cache-loose" / "ormelcut-runtime").string(), ""},
        {"unset: a foreign cache folder", {{"XDG_CACHE_HOME", (root_ / "cache-foreign").string()}}, "no-sys",
         canChown ? "" : foreignCache, "owned by another user"},
        {"unset: a link", {{"XDG_CACHE_HOME", (root_ / "cache-link").string()}}, "no-sys", "", "symbolic link"},
    };
    for (const Case& c : cases) {
        const auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        // An empty systemRoot passes no system root. "no-sys" names a folder that is never
        // created, so the search falls through to the cache and HOME folders.
        const fs::path sys = *c.systemRoot ? root_ / c.systemRoot : fs::path();
        // The environment is given as a lookup function, so the test never touches the process
        // environment.
        const cut_ui::RuntimeFolder r = cut_ui::FindRuntimeFolder(env, me, sys);
        EXPECT_EQ(r.folder.string(), c.folder) << c.what << ": " << r.error;
        if (c.folder.empty()) {
            EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": " << r.error;
        } else {
            // Any accepted folder must also pass the privacy check, including the loose cache
            // folder after it has been tightened.
            EXPECT_TRUE(cut_ui::IsPrivateFolder(r.folder, me)) << c.what;
        }
    }
    // A folder name of 101 characters leaves no room for a socket path, so it is reported as a
    // problem. The short run_ is not.
    EXPECT_NE(cut_ui::SocketPathProblem("/" + std::string(100, 'r')), "");
    EXPECT_EQ(cut_ui::SocketPathProblem(run_), "");
}

TEST_F(InstanceTest, LockIsExclusiveAndALockOfADeadProcessIsTakenOver) {
    {
        SingleInstance first(run_, ::geteuid());
        SingleInstance second(run_, ::geteuid());
        ASSERT_TRUE(first.Acquire());
        EXPECT_FALSE(second.Acquire());
        EXPECT_TRUE(cut_ui::LockHolderAlive(run_));
        // After Release, another object in the same process can take the lock.
        first.Release();
        EXPECT_FALSE(cut_ui::LockHolderAlive(run_));
        EXPECT_TRUE(second.Acquire());
    }
    // A holder that dies without releasing (SIGKILL) leaves its lock file behind.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes the lock and exits through _exit without releasing it, so the lock file
    // stays behind with a dead owner.
    if (child == 0) {
        SingleInstance held(run_, ::geteuid());
        ::_exit(held.Acquire() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(run_ / cut_ui::kInstanceLockName));
    // The file still exists, but its owner is dead, so the holder does not count as alive and the
    // next Acquire takes the lock over.
    EXPECT_FALSE(cut_ui::LockHolderAlive(run_));
    SingleInstance next(run_, ::geteuid());
    EXPECT_TRUE(next.Acquire());
    EXPECT_TRUE(cut_ui::LockHolderAlive(run_));
    next.Release();

    // A lock file without an owner yet is being written: hands off. One that
    // stays ownerless (its process died between creating and writing it)
    // must not lock the user out for good.
    const fs::path lockFile = run_ / cut_ui::kInstanceLockName;
    // An empty lock file counts as held, because it may be in the middle of being written, so
    // Acquire refuses.
    std::ofstream(lockFile).close();
    EXPECT_TRUE(cut_ui::LockHolderAlive(run_));
    EXPECT_FALSE(next.Acquire());
    // Backdating the file by one minute makes it stale, and Acquire then takes it over.
    fs::last_write_time(lockFile, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    EXPECT_TRUE(next.Acquire());
}

TEST_F(InstanceTest, HandsOverResolvedPathsAndAnswersOneOrZero) {
    SingleInstance server(run_, ::geteuid());
    std::string listenError;
    // Listen fails before Acquire has succeeded.
    EXPECT_FALSE(server.Listen(nullptr, nullptr, &listenError)) << "listening needs the lock";
    ASSERT_TRUE(server.Acquire());

    // A socket file left by a killed instance: connecting to it is refused.
    {
        // bind creates the socket file, which is then closed without listening. Connecting to it
        // is refused, just as with a socket left by a killed instance.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, server.SocketPath().c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    // With findWait 0 the refused connection gives NotFound at once.
    EXPECT_EQ(Send({"/w", "/a.json"}), ForwardOutcome::NotFound);

    std::vector<std::string> events;
    bool accept = true;
    // The job callback's result decides whether the job is accepted. The second callback brings
    // the window to the front, and the events below show it runs after every job, accepted or not.
    ASSERT_TRUE(server.Listen(
        [&](const std::string& path) {
            events.push_back("job " + path);
            return accept;
        },
        [&] { events.push_back("front"); }, &listenError))
        << listenError;
    struct stat st{};
    ASSERT_EQ(::stat(server.SocketPath().c_str(), &st), 0);
    // None of the group or other permission bits may be set on the socket.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is for its user only";

    EXPECT_EQ(Send({"/home/ana/jobs", "sub/sign.json"}), ForwardOutcome::Accepted);
    EXPECT_EQ(Send({"/home/ana/jobs", "/abs/b.json"}), ForwardOutcome::Accepted);
    accept = false;
    EXPECT_EQ(Send({"/home/ana", "busy.json"}), ForwardOutcome::Refused);
    // Relative paths arrive resolved against the sender's folder, and absolute ones arrive
    // unchanged.
    EXPECT_EQ(events, (std::vector<std::string>{"job /home/ana/jobs/sub/sign.json", "front", "job /abs/b.json",
                                                "front", "job /home/ana/busy.json", "front"}));

    // Garbage, an oversized header and a half message never reach the window.
    events.clear();
    // A 50 ms message timeout lets the server drop a half message quickly. The server stops and
    // listens again to take the new callback.
    server.SetMessageTimeout(50ms);
    server.StopListening();
    ASSERT_TRUE(server.Listen([&](const std::string& p) { events.push_back(p); return true; }, nullptr));
    // Each of these connections is closed without an answer. The first has the wrong magic. The
    // second declares a folder length of 0x7fffffff, far over the cap. The third sends the folder
    // "/tmp" with no path length after it and times out.
    EXPECT_EQ(SendRaw("GET / HTTP/1.0\r\n\r\n"), "");
    EXPECT_EQ(SendRaw(std::string("OCHO\x01\xff\xff\xff\x7f", 9) + std::string(1000, '/')), "");
    EXPECT_EQ(SendRaw(std::string("OCHO\x01\x04\x00\x00\x00/tmp", 13)), "");
    EXPECT_TRUE(events.empty());
    // A folder length of 0, then a path length of 2 and the path "/x". This complete message is
    // answered "1".
    EXPECT_EQ(SendRaw(std::string("OCHO\x01\x00\x00\x00\x00\x02\x00\x00\x00/x", 15)), "1");
    EXPECT_EQ(events, (std::vector<std::string>{"/x"}));
}

TEST_F(InstanceTest, ServesOnlyItsOwnUser) {
    // The server expects a uid one higher than the test's own, so the peer check fails.
    SingleInstance server(run_, ::geteuid() + 1);
    ASSERT_TRUE(server.Acquire());
    int jobs = 0;
    // The callback would return true and count the job. The count staying 0 shows it was never
    // called.
    ASSERT_TRUE(server.Listen([&](const std::string&) { return ++jobs > 0; }, nullptr));
    EXPECT_EQ(Send({"/w", "/a.json"}), ForwardOutcome::Refused);
    EXPECT_EQ(jobs, 0);
}

TEST_F(InstanceTest, WaitsBoundedlyForAFirstStartThatIsNotListeningYet) {
    SingleInstance server(run_, ::geteuid());
    ASSERT_TRUE(server.Acquire());

    // The holder is gone: no point waiting out the bound.
    ForwardOptions gone = Quick();
    gone.findWait = 600s;
    // A holder reported dead stops the search at once despite the 600 s findWait.
    gone.holderAlive = [] { return false; };
    EXPECT_EQ(Send({"/w", "/a.json"}, gone), ForwardOutcome::NotFound);

    // The holder starts listening while the second start is retrying.
    std::atomic<int> retries{0};
    ForwardOptions patient = Quick();
    patient.findWait = 600s;
    patient.retryInterval = 1ms;
    patient.holderAlive = [this] { return cut_ui::LockHolderAlive(run_); };
    patient.onRetry = [&] { ++retries; };
    auto sent = std::async(std::launch::async, [&] { return cut_ui::SendHandover(run_, {"/w", "a.json"}, patient); });
    // Waiting for three retries makes sure the sender is already retrying before the server starts
    // listening.
    EXPECT_TRUE(test_support::WaitFor([&] { return retries.load() >= 3; }));
    std::string got;
    ASSERT_TRUE(server.Listen([&](const std::string& p) { got = p; return true; }, nullptr));
    // This thread serves events until the sender has finished, because the server's socket lives
    // on this thread.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (sent.wait_for(0s) == std::future_status::ready) loop.quit();
    });
    poll.start(2);
    loop.exec();
    EXPECT_EQ(sent.get(), ForwardOutcome::Accepted);
    // "a.json" is resolved against the sender's folder "/w".
    EXPECT_EQ(got, "/w/a.json");
}

TEST_F(InstanceTest, ForwardingWritesTheToolLogLines) {
    SingleInstance server(run_, ::geteuid());
    ASSERT_TRUE(server.Acquire());
    // The result is true once a running instance was brought up, whether or not it took the job.
    auto forward = [&](const std::string& path) {
        return WhileServing([&] { return cut_ui::ForwardToRunningInstance(run_, {"/w", path}, Quick()); });
    };
    // Before Listen nothing answers, so the result is false and the "main window not found" line
    // is logged.
    EXPECT_FALSE(forward("a.json"));
    ASSERT_TRUE(server.Listen([](const std::string& p) { return p == "/w/good.json"; }, nullptr));
    EXPECT_TRUE(forward("good.json"));
    // The callback refuses bad.json, yet forwarding still returns true because the window was
    // brought up without reloading.
    EXPECT_TRUE(forward("bad.json"));
    // The four log lines appear in the order of the three calls. The refused job writes two lines,
    // the failure followed by the activation without reloading.
    EXPECT_EQ(ToolLog(), (std::vector<std::string>{"SingleInstance: existing mutex held but main window not found",
                                                   "SingleInstance: activated existing instance",
                                                   "SingleInstance: failed to forward job to existing instance",
                                                   "SingleInstance: activated existing instance without reloading job"}));
}

}  // namespace
