// Blocking TCP client sockets for the TCP send channel (POSIX sockets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

inline constexpr int kInvalidSocket = -1;

// The socket error codes the channel reports, as Windows sockets number them.
inline constexpr int kSocketConnAborted = 10053;
inline constexpr int kSocketConnReset = 10054;
inline constexpr int kSocketTimedOut = 10060;
inline constexpr int kSocketConnRefused = 10061;

struct TcpConnectResult {
    int socket = kInvalidSocket;
    // getaddrinfo's result code; 0 when resolution gave at least one address.
    int resolveError = 0;
    bool resolved = false;
};

// Resolves host and port (any family, stream, TCP, no flags; an empty host
// resolves without a node name) and connects to the first address that
// accepts. `sendBufferBytes` > 0 caps the socket's send buffer before
// connecting, so that bytes counted as sent are close to what the peer took.
TcpConnectResult TcpConnect(const std::string& host, const std::string& port, int sendBufferBytes);

bool TcpSetNoDelay(int socket);
bool TcpSetReceiveTimeout(int socket, std::uint32_t ms);

// One send call that never raises SIGPIPE and retries on EINTR. Returns the
// bytes taken (may be fewer than len), 0, or -1 with `error` set to a socket
// error code (the four named codes above where they apply, else errno).
long TcpSend(int socket, const void* data, std::size_t len, int& error);

// Wakes a send blocked on the socket (it then fails); the descriptor stays open.
void TcpShutdown(int socket);
void TcpClose(int socket);

// errno to the socket error codes above; other values pass through.
int SocketErrorFromErrno(int err);

}  // namespace platform
