/*
 * Carries the logon conversation over two sockets to simulated servers on the loopback address.
 * The constructor hooks the static Send, Stop and Process into the library, and these find the
 * instance through `installed`. Outgoing frames go from Send to the socket of their side; incoming
 * chunks go from the socket's data handler into the side's reassembly buffers, and Process hands a
 * complete message to the receiver for its code. Connect and Drop replace the socket of a side and
 * tell the session whether the link exists.
 */
#include "support/sim_links.h"

#include <map>
#include <vector>

#include "frame/logon.h"
#include "frame/session.h"
#include "link/host_requests.h"
#include "link/message_processor.h"
#include "link/session_receivers.h"
#include "link/tag_value_fields.h"
#include "link/wsocket.h"
#include "support/test_support.h"

namespace razadur::testing {
namespace {

// The library's hooks are plain functions without a context argument, so this pointer is their way
// to the instance.
SimLinks* installed = nullptr;

}  // namespace

// State of one link, which outlives its sockets. `socket` is replaced and used for sending under
// `lock`; the atomics are shared without it, with the socket's handlers and the stop hook.
struct SimLinks::Side {
  Side(hostsim::SimServer& server, TPriceSource source) : server(server), source(source) {}
  hostsim::SimServer& server;
  TPriceSource source;
  std::mutex lock;  // guards socket against senders
  std::unique_ptr<TWSocket> socket;
  TReceiveBuffers buffers;
  std::atomic<int> generation{0};
  std::atomic<bool> connected{false};
  bool everConnected = false;
  std::atomic<int> stops{0};
};

SimLinks::SimLinks(hostsim::SimServer& host, hostsim::SimServer& price)
    : host_(std::make_unique<Side>(host, TPriceSource::psHost)),
      price_(std::make_unique<Side>(price, TPriceSource::psPriceFeed)) {
  installed = this;
  SetFrameSender(&SimLinks::Send);
  SetSocketThreadStopper(&SimLinks::Stop);
  SetMessageProcessor(&SimLinks::Process);
}

// Both sockets go first, while the hooks and `installed` are still in place for a frame that is
// being handled.
SimLinks::~SimLinks() {
  Drop(TPriceSource::psHost);
  Drop(TPriceSource::psPriceFeed);
  SetFrameSender(nullptr);
  SetSocketThreadStopper(nullptr);
  SetMessageProcessor(nullptr);
  installed = nullptr;
}

SimLinks::Side& SimLinks::SideOf(TPriceSource source) const {
  return source == TPriceSource::psHost ? *host_ : *price_;
}

bool SimLinks::Connect(TPriceSource source) {
  Side& side = SideOf(source);
  // The handlers of old and new socket write to the same side, so the old one must be gone first;
  // its late close would otherwise clear `connected` for the new link.
  Drop(source);
  auto socket = std::make_unique<TWSocket>();
  socket->OnChangeState = [&side](TWSocket& sender, TSocketState, TSocketState to) {
    if (to == TSocketState::Opened) sender.SetOpenedEvent();
    if (to == TSocketState::Connecting) sender.SetConnectingEvent();
    if (to == TSocketState::Closed) side.connected = false;
  };
  socket->OnSessionConnected = [&side](TWSocket&, std::uint16_t) { side.connected = true; };
  socket->OnSessionClosed = [&side](TWSocket&, std::uint16_t) { side.connected = false; };
  socket->OnDataAvailable = [&side](TWSocket& sender, std::uint16_t) {
    std::vector<std::uint8_t> chunk(8192);
    const int got = sender.Receive(chunk.data(), static_cast<int>(chunk.size()));
    // The chunk may hold part of a frame or several; `buffers` keeps what is incomplete until the
    // next call.
    if (got > 0) CopyToMainBuffer(chunk.data(), got, side.buffers, side.source, side.generation);
  };
  socket->SetAddr("127.0.0.1");
  socket->SetPort(side.server.portText());
  socket->SetProto("tcp");
  // Done before the new socket can deliver anything, so that a frame cut off by the lost link is
  // not continued with bytes of the new one.
  side.generation += 1;
  side.buffers.ResetFrame();
  {
    std::lock_guard lock(side.lock);
    side.socket = std::move(socket);
    side.socket->Connect();
  }
  // Waits with the lock released, so a sender is not held up for as long as WaitFor's limit. On
  // failure the socket stays in place until the next Connect or Drop.
  if (!WaitFor([&side] { return side.connected.load(); })) return false;
  TClassAPI* session = Session();
  // Without a session the link alone counts as success, and `everConnected` stays as it was.
  if (session == nullptr) return true;
  session->SetConnectionCreated(source, true);
  if (source == TPriceSource::psHost) {
    TMHostHandshake handshake;
    TFrameBuffer frame;
    // Send takes the side's lock itself, so this has to stay outside the locked block above.
    if (handshake.FillBuffer(frame)) Send(*session, source, FrameKind::Handshake, frame);
    // The first host link sends the handshake only; a second one sends the handshake and then logs
    // on again.
    if (side.everConnected) ReLogonAfterReconnect(*session);
  }
  side.everConnected = true;
  return true;
}

void SimLinks::Drop(TPriceSource source) {
  Side& side = SideOf(source);
  std::unique_ptr<TWSocket> old;
  {
    std::lock_guard lock(side.lock);
    // Taken out under the lock but destroyed after it: a sender that arrives meanwhile finds no
    // socket and gets false instead of waiting for the teardown.
    old = std::move(side.socket);
  }
  old.reset();
  side.connected = false;
  if (TClassAPI* session = Session()) session->SetConnectionCreated(source, false);
}

int SimLinks::StopRequests(TPriceSource source) const { return SideOf(source).stops; }

bool SimLinks::Send(TClassAPI&, TPriceSource source, FrameKind, std::string_view frame) {
  if (installed == nullptr) return false;
  Side& side = installed->SideOf(source);
  // Held through the send, so that Drop cannot destroy the socket under it. A frame taken only in
  // part counts as not sent.
  std::lock_guard lock(side.lock);
  if (side.socket == nullptr) return false;
  return side.socket->Send(frame.data(), static_cast<int>(frame.size())) ==
         static_cast<int>(frame.size());
}

void SimLinks::Stop(TClassAPI&, TPriceSource source) {
  // Only counted, for StopRequests; the socket is left running.
  if (installed != nullptr) installed->SideOf(source).stops += 1;
}

void SimLinks::Process(const std::uint8_t* buffer, TPriceSource source, int length,
                       std::string& codeText) {
  TClassAPI* session = Session();
  const char* text = reinterpret_cast<const char*>(buffer);
  // Both kinds of message need four bytes for their code; a shorter one leaves `codeText`
  // untouched.
  if (session == nullptr || length < 4) return;
  if (source == TPriceSource::psHost) {
    TFieldsList fields;
    fields.SetFieldsFromBuffer(text, static_cast<std::size_t>(length));
    codeText = fields.GetFieldValue("Msg", 0);
    const std::map<std::string, void (*)(TClassAPI&, const TFieldsList&)> receivers = {
        {"3622", &ReceivePreAllocatedOrderIDs}, {"3623", &ReceiveOrderIDsWithdrawn},
        {"3624", &ReceiveHostHandshakeReply},   {"3625", &ReceiveLogonStatus},
        {"3626", &ReceiveLogonStatus},          {"3627", &ReceiveForcedLogout}};
    const auto receiver = receivers.find(codeText);
    // A code without a receiver is still reported through `codeText`, but otherwise ignored.
    if (receiver != receivers.end()) receiver->second(*session, fields);
    return;
  }
  // Price messages are not tag=value text: their code is the first four bytes, and the receivers
  // get the raw buffer.
  codeText.assign(text, 4);
  if (codeText == "0069") ReceivePriceLogonStatus(*session, buffer, length);
  if (codeText == "0067") ReceivePriceHandshakeReply(*session, buffer, length);
}

}  // namespace razadur::testing
