// SPDX-License-Identifier: MIT
#include "platform/tcp.h"

#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fd_io_posix.h"

namespace platform {

// Holds the socket descriptor, set to -1 by Close; Write, Drain and CheckPeer test for -1 before
// using it.
struct TcpStream::Os {
    int fd = -1;
};

// EPIPE, a write after the connection has gone, is reported as a reset just like ECONNRESET;
// unlisted values such as EHOSTUNREACH pass through unchanged.
int SocketErrorFromErrno(int err) {
    switch (err) {
        case ECONNRESET:
        case EPIPE:
            return kSocketConnReset;
        case ECONNABORTED:
            return kSocketConnAborted;
        case ETIMEDOUT:
            return kSocketTimedOut;
        case ECONNREFUSED:
            return kSocketConnRefused;
        default:
            return err;
    }
}

TcpStream::TcpStream(std::unique_ptr<Os> os) : os_(std::move(os)) {}

// The orderly Close; after an explicit Close it returns at once.
TcpStream::~TcpStream() { Close(); }

TcpStream::ConnectResult TcpStream::Connect(const std::string& host, const std::string& port, int sendBufferBytes) {
    ConnectResult result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = 0;
    addrinfo* list = nullptr;
    // A null node with no AI_PASSIVE flag resolves to the loopback address.
    const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &list);
    if (rc != 0 || !list) {
        // A success with an empty list is reported as EAI_NONAME, so resolveError is non-zero
        // whenever resolved is false.
        result.resolveError = rc != 0 ? rc : EAI_NONAME;
        if (list) freeaddrinfo(list);
        return result;
    }
    result.resolved = true;
    // Addresses are tried in the order returned, with a blocking connect and no time limit here;
    // each failed socket is closed. Resolved true with a null stream means no address accepted.
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        const int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (s < 0) continue;
        // A failing setsockopt is not checked; the connect goes ahead with the system's default
        // buffer.
        if (sendBufferBytes > 0) ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
        if (::connect(s, ai->ai_addr, ai->ai_addrlen) == 0) {
            auto os = std::make_unique<Os>();
            os->fd = s;
            result.stream.reset(new TcpStream(std::move(os)));
            break;
        }
        ::close(s);
    }
    freeaddrinfo(list);
    return result;
}

bool TcpStream::SetNoDelay() {
    const int one = 1;
    return ::setsockopt(os_->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

bool TcpStream::SetReceiveTimeout(std::uint32_t ms) {
    timeval tv{};
    // Splits milliseconds: 2500 gives 2 s and 500000 µs; 0 sets no timeout, so reads may block
    // indefinitely.
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return ::setsockopt(os_->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

WriteResult TcpStream::Write(const void* data, std::size_t len, std::uint32_t waitMs) {
    // A closed stream reports aborted without calling send.
    if (os_->fd < 0) return WriteResult{0, kSocketConnAborted, false};
    WriteResult r = posix::PollWrite(os_->fd, data, len, waitMs, [](int fd, const void* p, std::size_t n) {
        // MSG_NOSIGNAL keeps a send on a broken connection from raising SIGPIPE; MSG_DONTWAIT
        // keeps it from blocking, leaving all waiting to PollWrite.
        return ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    });
    if (r.error) r.error = SocketErrorFromErrno(r.error);
    return r;
}

DrainResult TcpStream::Drain(std::uint32_t waitMs) {
    const int fd = os_->fd;
    if (fd < 0) return DrainResult{false, 0, kSocketConnAborted};
    return posix::PollDrain(fd, waitMs, [fd](DrainResult& r) {
        int err = 0;
        socklen_t len = sizeof err;
        // Checked in this order: a pending socket error, then a closed connection, then the queue.
        // Returning true ends the wait. Reading SO_ERROR clears it, which is why the closed state
        // is checked next.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err != 0) {
            r.error = SocketErrorFromErrno(err);
            return true;
        }
        tcp_info info{};
        len = sizeof info;
        // A reset leaves the socket closed with its error already collected.
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 && info.tcpi_state == TCP_CLOSE) {
            r.error = kSocketConnReset;
            return true;
        }
        int outq = 0;  // written but not yet acknowledged by the peer
        // Once the count reaches 0 every byte written has been taken; pending reports what is
        // still left.
        if (::ioctl(fd, SIOCOUTQ, &outq) != 0) {
            r.error = SocketErrorFromErrno(errno);
            return true;
        }
        r.pending = outq > 0 ? static_cast<std::uint64_t>(outq) : 0;
        r.drained = outq <= 0;
        return r.drained;
    });
}

LinkCheck TcpStream::CheckPeer() {
    LinkCheck c;
    const int fd = os_->fd;
    if (fd < 0) {
        c.gone = true;
        c.error = kSocketConnAborted;
        return c;
    }
    // POLLRDHUP: the peer's end of stream has arrived, also behind unread bytes.
    pollfd pfd{fd, POLLIN | POLLRDHUP, 0};
    int rc = 0;
    do {
        rc = ::poll(&pfd, 1, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return c;  // nothing arrived: open as far as can be told
    char byte = 0;
    // Peeking one byte tells data from end of stream without consuming anything, so a later reader
    // still gets every byte.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        c.gone = true;  // a reset: the error is collected here
        c.error = SocketErrorFromErrno(errno);
        return c;
    }
    if (n == 0) {
        c.gone = true;  // end of stream with nothing unread before it
        return c;
    }
    // Bytes are waiting (n > 0), or none and no error: the flags tell the rest.
    if (pfd.revents & POLLERR) {
        int err = 0;
        socklen_t len = sizeof err;
        c.gone = true;
        c.error = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err != 0 ? SocketErrorFromErrno(err)
                                                                                     : kSocketConnReset;
    } else if (pfd.revents & (POLLRDHUP | POLLHUP)) {
        c.gone = true;
    }
    return c;
}

void TcpStream::Close(bool discardUnsent) {
    // fd is set to -1 before closing, so a second Close and the destructor do nothing.
    if (!os_ || os_->fd < 0) return;
    const int fd = os_->fd;
    os_->fd = -1;
    // linger on with a zero timeout makes close throw the queue away and send a reset; otherwise
    // shutdown(SHUT_WR) ends the stream after the queued bytes.
    if (discardUnsent) {
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    } else {
        ::shutdown(fd, SHUT_WR);
    }
    ::close(fd);
}

}  // namespace platform
