// SPDX-License-Identifier: MIT
// TCP client streams for the TCP send channel. The socket stays behind the
// class: callers write in bounded waits and ask whether the peer has
// acknowledged everything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/device_io.h"

namespace platform {

// The socket error codes the channel reports, as Windows sockets number them.
inline constexpr int kSocketConnAborted = 10053;
inline constexpr int kSocketConnReset = 10054;
inline constexpr int kSocketTimedOut = 10060;
inline constexpr int kSocketConnRefused = 10061;

class TcpStream {
public:
    struct ConnectResult {
        std::unique_ptr<TcpStream> stream;  // null when no address accepted
        int resolveError = 0;               // getaddrinfo's code when nothing resolved
        bool resolved = false;
    };
    // Resolves host and port (any family, stream, TCP, no flags; an empty host
    // resolves without a node name) and connects to the first address that
    // accepts. `sendBufferBytes` > 0 caps the send buffer before connecting, so
    // that bytes counted as written are close to what the peer took.
    static ConnectResult Connect(const std::string& host, const std::string& port, int sendBufferBytes);

    // Closes in order (see Close).
    ~TcpStream();
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    bool SetNoDelay();
    bool SetReceiveTimeout(std::uint32_t ms);

    // Waits at most waitMs for room, then hands over what fits. Never raises
    // SIGPIPE. Errors are the codes above where they apply, else errno.
    WriteResult Write(const void* data, std::size_t len, std::uint32_t waitMs);
    // Waits at most waitMs for the peer to acknowledge every byte written; a
    // reset (or any socket error) on the way is reported as the error.
    DrainResult Drain(std::uint32_t waitMs);
    // Whether the peer has ended the connection, looked at without waiting,
    // sending or consuming anything: an end of stream (the peer closed, even
    // behind bytes it sent) is gone with error 0, a reset or other socket
    // error is gone with its code. Bytes the peer sent unasked stay unread and
    // are no sign of anything. A peer that vanished without a word (power cut,
    // cable pulled) cannot be told from a quiet one and looks fine.
    LinkCheck CheckPeer();

    // Orderly: the peer gets what is queued, then the end of the stream.
    // discardUnsent: the queue is thrown away and the peer gets a reset (a
    // cancelled send must not keep feeding the cutter). Safe to call twice.
    void Close(bool discardUnsent = false);

private:
    struct Os;
    explicit TcpStream(std::unique_ptr<Os> os);
    std::unique_ptr<Os> os_;
};

// errno to the socket error codes above; other values pass through.
int SocketErrorFromErrno(int err);

}  // namespace platform
