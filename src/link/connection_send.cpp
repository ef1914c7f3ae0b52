// The send paths of TConnection: the held logon, the handshake and ordinary messages.
#include <cstring>
#include <exception>
#include <string_view>

#include "base/debug_switches.h"
#include "base/trace.h"
#include "link/connection.h"
#include "link/host_message.h"
#include "link/logon_message.h"
#include "link/norq_message.h"
#include "link/send_dump.h"
#include "link/wsocket.h"

namespace razadur {
namespace {

constexpr std::string_view kSendRoutine = "TConnection.Send";

std::string_view FrameBytes(const TDynamicBuffer& buffer) {
  int count = 0;
  const std::byte* data = buffer.Peek(count);
  return data == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
}

// The code as a trace names it: the "Msg" value of a tag=value frame, else the first four
// characters of the payload.
std::string_view FrameCode(std::string_view frame) {
  const std::string_view payload = frame.substr(std::min<std::size_t>(frame.size(), 2));
  if (payload.substr(0, 4) == "Msg=") return payload.substr(4, 4);
  return payload.substr(0, 4);
}

// The ring's text for an ordinary frame, built in place: the host's order path sends one
// per order.
class SendTraceText {
 public:
  SendTraceText(TPriceSource source, std::string_view frame) {
    const std::string_view head = source == TPriceSource::psHost ? "Send Host Message " : "Send Price Message ";
    const std::string_view code = FrameCode(frame);
    std::memcpy(text_, head.data(), head.size());
    std::memcpy(text_ + head.size(), code.data(), code.size());
    size_ = head.size() + code.size();
  }
  std::string_view View() const { return {text_, size_}; }

 private:
  char text_[32];
  std::size_t size_;
};

TSendResult Deliver(TLinkSocket& socket, std::string_view bytes) {
  const int sent = socket.Send(bytes.data(), static_cast<int>(bytes.size()));
  if (sent == static_cast<int>(bytes.size())) return TSendResult::Sent;
  return sent < 0 ? TSendResult::NotConnected : TSendResult::Failed;
}

bool LogSwitchOn(TPriceSource source) {
  return DebugOn(source == TPriceSource::psHost ? kGenerateHostLog : kGeneratePriceFeedLog);
}

}  // namespace

TSendResult TConnection::Send(TNorqMessage& message) {
  TDynamicBuffer buffer;
  message.FillBuffer(buffer);
  const FrameKind kind = message.MsgCode == "0066" ? FrameKind::Handshake : FrameKind::Ordinary;
  return SendFrame(kind, FrameBytes(buffer));
}

TSendResult TConnection::Send(TSendHostMessage& message) {
  TFrameBuffer frame;
  if (!message.FillBuffer(frame)) return TSendResult::Dropped;
  const bool logon = dynamic_cast<TMSQTVLogin*>(&message) != nullptr;
  return SendFrame(logon ? FrameKind::Logon : FrameKind::Ordinary, frame);
}

TSendResult TConnection::SendFrame(FrameKind kind, std::string_view frame) {
  TraceRoutine(RingLevel::Start, kSendRoutine, Name());
  TSendResult result = TSendResult::Dropped;
  try {
    const std::shared_ptr<TLinkSocket> socket = Destroying ? nullptr : SendingSocket();
    // A logon is held even before the first socket exists, so it is never lost.
    if (kind == FrameKind::Logon && !Destroying) {
      result = SendLogon(socket.get(), frame);
    } else if (socket != nullptr) {
      switch (kind) {
        case FrameKind::Logon:
          break;
        case FrameKind::Handshake:
          TraceRoutine(RingLevel::Step, kSendRoutine, "SendHandshakeMessage");
          if (LogSwitchOn(source_)) WriteSendDump(source_, {SendDumpLine(frame)});
          result = Deliver(*socket, frame);
          break;
        case FrameKind::Ordinary:
          TraceRoutine(RingLevel::Step, kSendRoutine, SendTraceText(source_, frame).View());
          if (LogSwitchOn(source_)) WriteSendDump(source_, {SendDumpLine(frame)});
          result = Deliver(*socket, frame);
          // A host that is not connected rebuilds its link.
          if (result == TSendResult::NotConnected && source_ == TPriceSource::psHost) Trigger = true;
          break;
      }
    }
  } catch (const std::exception& error) {
    TraceLine(Name() + "TConnection.Send - Error: " + error.what());
    result = TSendResult::Failed;
  }
  TraceRoutine(RingLevel::Exit, kSendRoutine, Name());
  return result;
}

TSendResult TConnection::SendLogon(TLinkSocket* socket, std::string_view frame) {
  TraceRoutine(RingLevel::Step, kSendRoutine, "SendLogonMessage");
  try {
    {
      std::lock_guard lock(LogonLock);
      PendingLogon.Write(frame.data(), static_cast<int>(frame.size()));
    }
    return socket != nullptr ? SendPendingLogon(*socket, false) : TSendResult::Held;
  } catch (const std::exception& error) {
    TraceLine(std::string("Error SendLogonMessage - ") + error.what());
    return TSendResult::Failed;
  }
}

TSendResult TConnection::SendPendingLogon(TLinkSocket& socket, bool held) {
  std::string pending;
  {
    std::lock_guard lock(LogonLock);
    // Only a socket that is connected, after the host's handshake, takes the logon.
    const bool linkUp = linkUp_ && socket.State() == TSocketState::Connected && !Address().empty();
    if (!linkUp || logonInFlight_) return TSendResult::Held;
    pending = std::string(FrameBytes(PendingLogon));
    if (pending.empty()) return TSendResult::Sent;
    logonInFlight_ = true;
  }
  if (DebugOn(kGenerateHostLog)) {
    WriteSendDump(source_, held || DumpsLogonAsOrdinary() ? std::vector<std::string>{SendDumpLine(pending)}
                                                          : LogonDumpLines(pending));
  }
  const TSendResult result = Deliver(socket, pending);
  std::lock_guard lock(LogonLock);
  logonInFlight_ = false;
  // A socket that was not connected after all keeps the logon for the next link. One that
  // failed part way closes; the re-logon after the lost link sends a fresh one.
  if (result != TSendResult::NotConnected) PendingLogon.Remove(static_cast<int>(pending.size()));
  return result == TSendResult::NotConnected ? TSendResult::Held : result;
}

}  // namespace razadur
