/*
 * TCP helpers that work on a bare socket descriptor: connect to the first address that accepts,
 * set options, send while retrying after interrupts, then shut down and close. The caller owns the
 * descriptor TcpConnect hands back, passes it to every other helper and must release it with
 * TcpClose. Errno values become the Windows-style socket codes through SocketErrorFromErrno.
 */
#include "platform/tcp_socket_posix.h"

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {

// EPIPE counts as a reset, like ECONNRESET; unlisted values pass through unchanged.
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

// result.socket is set only when a connect succeeds; otherwise it keeps the value TcpConnectResult
// starts with. An empty host resolves to loopback.
TcpConnectResult TcpConnect(const std::string& host, const std::string& port, int sendBufferBytes) {
    TcpConnectResult result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = 0;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &list);
    if (rc != 0 || !list) {
        result.resolveError = rc != 0 ? rc : EAI_NONAME;
        if (list) freeaddrinfo(list);
        return result;
    }
    result.resolved = true;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        const int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (s < 0) continue;
        if (sendBufferBytes > 0) ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
        if (::connect(s, ai->ai_addr, ai->ai_addrlen) == 0) {
            result.socket = s;
            break;
        }
        ::close(s);
    }
    freeaddrinfo(list);
    return result;
}

bool TcpSetNoDelay(int socket) {
    const int one = 1;
    return ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

bool TcpSetReceiveTimeout(int socket, std::uint32_t ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

// A blocking send that may take fewer than len bytes, so the caller loops over the rest. EINTR is
// retried, and MSG_NOSIGNAL turns a broken connection into EPIPE, reported as a reset.
long TcpSend(int socket, const void* data, std::size_t len, int& error) {
    for (;;) {
        const ssize_t n = ::send(socket, data, len, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        error = SocketErrorFromErrno(errno);
        return -1;
    }
}

// Ends both directions but keeps the descriptor number, so another thread still using it gets end
// of stream or an error instead of a reused descriptor; negative values are ignored.
void TcpShutdown(int socket) {
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

void TcpClose(int socket) {
    if (socket >= 0) ::close(socket);
}

}  // namespace platform
