// What the message classes and exports need of the two connections: sending one framed
// message, and stopping a connection's socket event thread. The connection layer installs
// both; until then nothing is sent and nothing stopped.
#pragma once

#include <string_view>

#include "base/price_source.h"

namespace razadur {

class TLinkSession;

// The path a message takes inside the connection: the logon waits until the host link is up,
// a handshake is sent on its own, the rest through the connection's send buffer.
enum class FrameKind { Logon, Handshake, Ordinary };

// Hands one framed message (length header included) to the connection of `source`; false
// when the session has no such connection.
using FrameSender = bool (*)(TLinkSession& session, TPriceSource source, FrameKind kind,
                             std::string_view frame);
// Stops the socket event thread of the connection of `source` when it exists; the thread then
// asks the session to close both connections.
using SocketThreadStopper = void (*)(TLinkSession& session, TPriceSource source);

// nullptr uninstalls.
void SetFrameSender(FrameSender sender);
void SetSocketThreadStopper(SocketThreadStopper stopper);

// False when no sender is installed or it refused the frame.
bool SendFrame(TLinkSession& session, TPriceSource source, FrameKind kind, std::string_view frame);
void StopSocketThread(TLinkSession& session, TPriceSource source);

}  // namespace razadur
