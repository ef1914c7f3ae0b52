// What the connections and the receive path hand to the areas around them: message dispatch,
// decompression of compressed price-feed payloads, the sending of framed messages, the stop of
// a socket event thread, and the link-change hooks. Each session holds its own set, installed
// by the session (or by a test) before its connections are made; an empty one is skipped.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/price_source.h"
#include "platform/clock.h"

namespace razadur {

class TLinkSession;

// The path a message takes inside the connection: the logon waits until the host link is up,
// a handshake is sent on its own, the rest through the connection's send buffer.
enum class FrameKind { Logon,
                       Handshake,
                       Ordinary };

// Processes one complete message of `length` bytes and sets `codeText` to its code as read.
// It may throw; the receive path then logs the message and rebuilds the link.
using MessageProcessor = void (*)(TLinkSession& session, const std::uint8_t* buffer,
                                  TPriceSource source, int length, std::string& codeText);
// Expands `length` compressed bytes into `output`; the expanded length, or -1 when it would
// not fit in `capacity` bytes or the input is malformed.
using PayloadDecompressor = int (*)(const std::uint8_t* input, int length, std::uint8_t* output,
                                    int capacity);
// Hands one framed message (length header included) to the connection of `source`; false
// when the session has no such connection.
using FrameSender = bool (*)(TLinkSession& session, TPriceSource source, FrameKind kind,
                             std::string_view frame);
// Stops the socket event thread of the connection of `source` when it exists; the thread then
// asks the session to close both connections.
using SocketThreadStopper = void (*)(TLinkSession& session, TPriceSource source);

// What the connections ask of the areas around them when a link changes.
struct TConnectionHooks {
  // The price feed's handshake 0066 as one frame (length header included), carrying the
  // interval in seconds, the local time of sending and the session's logon sequence.
  std::atomic<std::string (*)(int intervalSeconds, platform::DateTime sent, int logonSequence)>
      PriceHandshakeFrame{nullptr};
  // The price link is up: the session request 0201, then every price and market
  // subscription queued again.
  std::atomic<void (*)(TLinkSession& session)> PriceLinkUp{nullptr};
  // The host link is up again after it was lost, before its handshake: the key of the old
  // link is void.
  std::atomic<void (*)(TLinkSession& session)> HostLinkReconnecting{nullptr};
  // The host link is up again after it was lost (the handshake and any held logon are out):
  // the automatic re-logon.
  std::atomic<void (*)(TLinkSession& session)> HostLinkRestored{nullptr};
  // A host handshake reply has set the password-encryption key.
  std::atomic<void (*)(TLinkSession& session)> HostKeyReceived{nullptr};
};

// Without a processor messages are traced and dropped, and so are compressed payloads
// without a decompressor; without a sender nothing is sent.
struct TLinkServices {
  std::atomic<MessageProcessor> Process{nullptr};
  std::atomic<PayloadDecompressor> Decompress{nullptr};
  std::atomic<FrameSender> SendFrame{nullptr};
  std::atomic<SocketThreadStopper> StopSocketThread{nullptr};
  TConnectionHooks Hooks;
};

// False when the session has no sender or it refused the frame.
bool SendFrame(TLinkSession& session, TPriceSource source, FrameKind kind, std::string_view frame);
void StopSocketThread(TLinkSession& session, TPriceSource source);

}  // namespace razadur
