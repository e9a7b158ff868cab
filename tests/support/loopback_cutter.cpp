// SPDX-License-Identifier: MIT
#include "support/loopback_cutter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/wait_for.h"

namespace test_support {
namespace {

// The loopback address of `family` with `port`.
sockaddr_storage Loopback(bool ipv6, std::uint16_t port, socklen_t& len) {
    // The storage is zero-filled and big enough for either family; len tells bind and connect how
    // much of it is the address, and port 0 asks the kernel for any free port.
    sockaddr_storage ss{};
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(port);
        len = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(port);
        len = sizeof(sockaddr_in);
    }
    return ss;
}

std::uint16_t PortOf(const sockaddr_storage& ss) {
    return ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port
                                          : reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
}

// 0 when getpeername fails, the same value SenderPort() reports before any connection.
std::uint16_t PeerPortOf(int connection) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    return ::getpeername(connection, reinterpret_cast<sockaddr*>(&ss), &len) == 0 ? PortOf(ss) : 0;
}

// The state /proc/net/tcp lists for an established connection.
constexpr int kEstablished = 1;

}  // namespace

LoopbackCutter::LoopbackCutter(Behaviour b) : b_(b), paused_(b.startPaused) {
    listen_ = ::socket(b.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Set before listen so that accepted connections take this receive buffer size; a small value
    // makes a sender's writes back up sooner.
    if (b.receiveBuffer > 0) ::setsockopt(listen_, SOL_SOCKET, SO_RCVBUF, &b.receiveBuffer, sizeof b.receiveBuffer);
    socklen_t len = 0;
    sockaddr_storage a = Loopback(b.ipv6, b.port, len);
    // With a fixed port already in use, bind fails and Ok() is false, yet the reading thread still
    // starts.
    ok_ = ::bind(listen_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(listen_, 4) == 0;
    // Reads back the port the kernel picked when b.port was 0.
    len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = PortOf(a);
    // The thread starts last, after listen_ and port_ are set, because Run uses both.
    thread_ = std::thread([this] { Run(); });
}

// Run sees stop_ within one 10 ms poll; conn_ is closed only after the join because the reading
// thread owns it until then.
LoopbackCutter::~LoopbackCutter() {
    stop_ = true;
    thread_.join();
    if (conn_ >= 0) ::close(conn_);
    ::close(listen_);
}

std::string LoopbackCutter::Target() const {
    return (b_.ipv6 ? "tcp:[::1]:" : "tcp:127.0.0.1:") + std::to_string(port_);
}

std::string LoopbackCutter::Received() {
    std::lock_guard<std::mutex> g(m_);
    return data_;
}

std::size_t LoopbackCutter::ReceivedSize() {
    std::lock_guard<std::mutex> g(m_);
    return data_.size();
}

bool LoopbackCutter::WaitForBytes(std::size_t n) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, kEventCeiling, [&] { return data_.size() >= n; });
}

// accepts_ is read under m_ so that Run's increment and notify, also under m_, cannot fall between
// the check and the wait.
bool LoopbackCutter::WaitForAccepts(int n) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, kEventCeiling, [&] { return accepts_.load() >= n; });
}

// closes_ rises only when the reading thread reads an end of stream or reset from the sender.
bool LoopbackCutter::WaitForClose(int n) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, kEventCeiling, [&] { return closes_ >= n; });
}

int LoopbackCutter::SettledAccepts() {
    // The mark's own port is known before it connects, so the reading thread
    // cannot take it for a sender's connection.
    const int s = ::socket(b_.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to port 0 before connecting gives the mark a local port known in advance.
    socklen_t len = 0;
    sockaddr_storage local = Loopback(b_.ipv6, 0, len);
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), len) != 0) {
        ::close(s);
        return -1;
    }
    len = sizeof local;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &len);
    // Published before connect so that IsMark, on the reading thread, recognises the mark as soon
    // as it is accepted.
    markPort_ = PortOf(local);
    sockaddr_storage peer = Loopback(b_.ipv6, port_, len);
    int accepted = -1;
    if (::connect(s, reinterpret_cast<sockaddr*>(&peer), len) == 0) {
        std::unique_lock<std::mutex> lk(m_);
        // The listen queue is first in, first out: every earlier connection
        // has been accepted once the mark is.
        if (cv_.wait_for(lk, kEventCeiling, [&] { return markSeen_; })) accepted = accepts_.load();
        // Reset so that a later call waits for its own mark.
        markSeen_ = false;
    }
    // Cleared on every path so that no later connection is taken for a mark.
    markPort_ = 0;
    ::close(s);
    return accepted;
}

bool LoopbackCutter::IsMark(int connection) const {
    const std::uint16_t mark = markPort_.load();
    // 0 means no mark is expected.
    if (mark == 0) return false;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    return ::getpeername(connection, reinterpret_cast<sockaddr*>(&ss), &len) == 0 && PortOf(ss) == mark;
}

bool LoopbackCutter::OnReader(std::function<void()> work) {
    std::unique_lock<std::mutex> lk(m_);
    // worksDone_ is read under m_, so target is the count the reader reaches once it has run this
    // work.
    const std::uint64_t target = worksDone_ + 1;
    work_ = std::move(work);
    if (cv_.wait_for(lk, kEventCeiling, [&] { return worksDone_ >= target; })) return true;
    work_ = nullptr;  // never taken: it must not run after its caller has gone
    return false;
}

bool LoopbackCutter::DropConnection(bool reset) {
    const std::uint16_t sender = senderPort_.load();
    // Seen established first, so that "no longer established" below is news.
    const SenderSocket before = LookUpSender(sender, port_);
    // Fails early when no sender has connected, or its socket is missing or no longer established
    // in /proc.
    if (sender == 0 || !before.found || before.state != kEstablished) return false;
    bool dropped = false;
    // The work captures this call's locals by reference; on time-out OnReader clears work_ so it
    // never runs once they are gone.
    const bool ran = OnReader([&] {
        if (conn_ < 0) return;
        // Drains without blocking what the sender already wrote, so Received() holds it before the
        // close; a paused cutter does not read.
        std::vector<char> buf(b_.readChunk);
        while (!paused_) {
            const ssize_t n = ::recv(conn_, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n <= 0) break;
            Append(buf.data(), static_cast<std::size_t>(n));
        }
        if (reset) {
            // SO_LINGER on with time 0 makes close send RST instead of an orderly end of stream.
            linger l{1, 0};
            ::setsockopt(conn_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(conn_);
        conn_ = -1;
        dropped = true;
    });
    // Succeeds only once /proc shows the sender's socket out of the established state.
    return ran && dropped && WaitUntilSenderSawTheEnd(sender, port_);
}

bool LoopbackCutter::SendBack(const std::string& bytes) {
    const std::uint16_t sender = senderPort_.load();
    bool sent = false;
    const bool ran = OnReader([&] {
        if (conn_ < 0) return;
        // MSG_NOSIGNAL keeps a peer that has gone from raising SIGPIPE; a partial send counts as
        // failure.
        sent = ::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    });
    // Waits until the sender's receive queue in /proc holds at least this many unread bytes.
    return ran && sent && WaitFor([&] {
               const SenderSocket s = LookUpSender(sender, port_);
               return s.found && s.unread >= bytes.size();
           });
}

void LoopbackCutter::Append(const char* data, std::size_t n) {
    std::lock_guard<std::mutex> g(m_);
    data_.append(data, n);
    cv_.notify_all();
}

void LoopbackCutter::CountClose() {
    std::lock_guard<std::mutex> g(m_);
    ++closes_;
    cv_.notify_all();
}

void LoopbackCutter::Run() {
    std::vector<char> buf(b_.readChunk);
    // A read that ends the connection: the sender closed it (end of stream or reset).
    auto ended = [](ssize_t n) {
        // EAGAIN, EWOULDBLOCK and EINTR mean nothing to read yet; any other error, or 0, means the
        // sender closed or reset.
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    };
    while (!stop_) {
        // The work is taken under m_ but run outside it, since work such as DropConnection's calls
        // Append, which locks m_ itself.
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> g(m_);
            work.swap(work_);
        }
        if (work) {
            work();
            std::lock_guard<std::mutex> g(m_);
            // Counted even when the work returned early with no connection, so OnReader always
            // sees it done.
            ++worksDone_;
            cv_.notify_all();
        }
        // A paused connection is left out: its hang-up would wake every poll.
        const bool reading = conn_ >= 0 && !paused_;
        pollfd fds[2] = {{listen_, POLLIN, 0}, {conn_, POLLIN, 0}};
        // With nfds 1 poll ignores the second entry, so a conn_ of -1 there does no harm.
        const int nfds = reading ? 2 : 1;
        // The time-out only bounds how late stop_ and Resume() are noticed.
        if (::poll(fds, static_cast<nfds_t>(nfds), 10) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // The mark is closed and only signalled; it neither replaces conn_ nor counts as an
            // accept.
            if (IsMark(c)) {
                ::close(c);
                std::lock_guard<std::mutex> g(m_);
                markSeen_ = true;
                cv_.notify_all();
                continue;
            }
            // For two sends in a row, the first connection's remaining bytes are appended before
            // any of the second's; the old connection counts as a close only if its read ended it.
            if (conn_ >= 0) {
                // Keep what the previous sender already wrote before serving the next one.
                while (!paused_) {
                    const ssize_t n = ::recv(conn_, buf.data(), buf.size(), MSG_DONTWAIT);
                    if (n > 0) {
                        Append(buf.data(), static_cast<std::size_t>(n));
                        continue;
                    }
                    if (ended(n)) CountClose();
                    break;
                }
                ::close(conn_);
            }
            conn_ = c;
            // Recorded for DropConnection and SendBack, which look the sender up in /proc by this
            // port.
            senderPort_ = PeerPortOf(c);
            std::lock_guard<std::mutex> g(m_);
            accepts_++;
            cv_.notify_all();
            continue;
        }
        if (reading && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            // poll reported the socket readable or hung up, so this recv does not block.
            const ssize_t n = ::recv(conn_, buf.data(), buf.size(), 0);
            if (n <= 0) {
                // A passing error leaves the connection open for the next poll.
                if (!ended(n)) continue;
                ::close(conn_);
                conn_ = -1;
                CountClose();
                continue;
            }
            Append(buf.data(), static_cast<std::size_t>(n));
            const std::size_t received = ReceivedSize();
            // received is the total over every connection: with resetAfter 100 and a first read of
            // 300 bytes, all 300 are recorded and then the connection is reset.
            if (received >= b_.resetAfter || received >= b_.closeAfter) {
                if (received >= b_.resetAfter) {
                    linger l{1, 0};
                    ::setsockopt(conn_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                }
                ::close(conn_);
                conn_ = -1;
                // Both limits are disarmed so they act once; later connections are never cut.
                b_.resetAfter = SIZE_MAX;
                b_.closeAfter = SIZE_MAX;
            }
        }
    }
}

// The port comes from binding to port 0 and is closed without listening, so connects to it are
// refused unless something else takes the port meanwhile.
std::uint16_t ClosedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    socklen_t len = 0;
    sockaddr_storage a = Loopback(false, 0, len);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), len);
    len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return PortOf(a);
}

SenderSocket LookUpSender(std::uint16_t senderPort, std::uint16_t cutterPort) {
    SenderSocket found;
    // "sl local rem st tx_queue:rx_queue ...", addresses as hex "ADDR:PORT".
    auto portOf = [](const std::string& address) {
        const std::size_t colon = address.rfind(':');
        // The port is the hex after the last colon of a /proc address field.
        return colon == std::string::npos ? 0ul : std::stoul(address.substr(colon + 1), nullptr, 16);
    };
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string sl, local, remote, state, queues;
            if (!(fields >> sl >> local >> remote >> state >> queues)) continue;
            // Matches on the two ports alone, in both the IPv4 and IPv6 tables.
            if (portOf(local) != senderPort || portOf(remote) != cutterPort) continue;
            const int st = static_cast<int>(std::stoul(state, nullptr, 16));
            // An old connection between the same ports may linger (TIME_WAIT):
            // the live one wins.
            if (found.found && st != kEstablished) continue;
            found.found = true;
            found.state = st;
            // The field is tx_queue:rx_queue; unread is the hex rx_queue part.
            found.unread = std::stoull(queues.substr(queues.find(':') + 1), nullptr, 16);
        }
    }
    return found;
}

bool WaitUntilSenderSawTheEnd(std::uint16_t senderPort, std::uint16_t cutterPort) {
    return WaitFor([&] {
        const SenderSocket s = LookUpSender(senderPort, cutterPort);
        // Also true when the sender's socket has gone from both tables.
        return !s.found || s.state != kEstablished;
    });
}

}  // namespace test_support
