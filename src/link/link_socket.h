// What a connection's send path needs of its socket, plain (TWSocket) or SSL (TSSLSocket).
#pragma once

#include <cstdint>

namespace razadur {

enum class TSocketState : std::uint8_t {
  InvalidState = 0,
  Opened = 1,
  Bound = 2,
  Connecting = 3,
  Connected = 4,
  Accepting = 5,
  Listening = 6,
  Closed = 7,
};

const char* SocketStateName(TSocketState state);

class TLinkSocket {
 public:
  virtual ~TLinkSocket() = default;
  // Bytes sent; -1 when not connected; 0, or fewer than asked, after a failure.
  virtual int Send(const void* buffer, int count) = 0;
  virtual TSocketState State() const = 0;
};

}  // namespace razadur
