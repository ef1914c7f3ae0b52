/*
 * Turns fixed-width price feed records and tagged host fields into entries of the user message
 * queue, and sends acknowledgements back to the host. The receive paths each fill a TUserMessage
 * and pass it to StoreUserMessage, holding the model lock from the ID lookup or ID draw through
 * the insertion. A host text can also carry a command in its first letter, which runs once the
 * message is stored and the lock released.
 */
#include "link/user_messages.h"

#include <memory>
#include <mutex>
#include <string>

#include "base/callback_builders.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "link/connection.h"
#include "link/fixed_width.h"
#include "link/host_requests.h"
#include "link/link_session.h"
#include "link/reference_data/reference_common.h"
#include "model/user_message_queue.h"
#include "platform/clock.h"

namespace razadur {
namespace {

// Offsets count from the first byte of the record, and each field starts where the one before it
// ends: 4 + 10 = 14 for the alert, 15 + 500 = 515 for the status, which is the last byte of a
// 516-byte record.
constexpr int kSequenceAt = 4;
constexpr int kSequenceWidth = 10;
constexpr int kAlertAt = 14;
constexpr int kContentAt = 15;
constexpr int kContentWidth = 500;
constexpr int kStatusAt = 515;
constexpr int kExchangeAt = 4;
constexpr int kExchangeWidth = 10;
constexpr int kBroadcastAt = 14;
constexpr int kBroadcastWidth = 500;

// Adds the message unless its ID is held, and announces it by the callback rule; false when
// it was not added. Called with the model lock held.
bool StoreUserMessage(TLinkSession& session, std::unique_ptr<TUserMessage> message) {
  // Copied before the move below, after which the message can no longer be read here.
  const std::string id = message->Sequence;
  const bool alert = message->IsAlert == TAlert::alAlert;
  if (!session.UserMessageQ->Add(std::move(message)).inserted) return false;
  // A message held back from the callback still stays in the queue, so the result is true either
  // way.
  if (!IsDownloading(session) && (session.NotifiesAllMessages() || alert)) QueueMessageCallback(id);
  return true;
}

// A message without an ID could never be read or acknowledged, and would take the key of the
// local message 0.
bool HasMessageID(const std::string& id) {
  if (!id.empty()) return true;
  TraceLine("User message without a message ID, dropped");
  return false;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The object-status command: 'Z', one character, the action letter, one character, then the
// UUID list.
void QueueObjectStatusCommand(TLinkSession& session, const std::string& text) {
  // For "Z-d-1234" index 2 gives the action "D" and the list "1234" starts at index 4. A shorter
  // text gives an empty action or list instead of a read past its end.
  const std::string action = text.size() > 2 ? std::string(1, UpperAscii(text[2])) : std::string();
  const std::string uuids = text.size() > 4 ? text.substr(4) : std::string();
  session.QueueUUIDMessage(action, uuids);
  session.StartUUIDMessageThread();
}

}  // namespace

std::uint8_t UserMessageFlag(char flag) {
  if (flag == ' ') return 0;
  if (flag >= '0' && flag <= '9') return static_cast<std::uint8_t>(flag - '0');
  return 2;
}

bool SendUserMessageAcknowledgement(TLinkSession& session, std::string_view seq) {
  std::string user;
  {
    // The lock covers just the copy of the name, so the send below runs without it.
    std::lock_guard lock(session.ModelLock);
    user = session.UserName;
  }
  TMSQTVUserMessageAckn acknowledgement(seq, user);
  const std::shared_ptr<TConnection> host = ConnectionOf(session, TPriceSource::psHost);
  return host != nullptr && host->Send(acknowledgement) == TSendResult::Sent;
}

TMUserMessage::TMUserMessage(TLinkSession& session) : TSessionReceiver(session) {
  MsgLength = kUserMessageLength;
  MsgCode = "0003";
}

void TMUserMessage::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMUserMessage.Receive");
  const FixedReader reader(buffer, length);
  if (!session_.UserMessageQ || !HasFixedLength(reader, kUserMessageLength, "TMUserMessage")) return;
  const std::string id = reader.trimmed(kSequenceAt, kSequenceWidth);
  if (!HasMessageID(id)) return;
  std::lock_guard lock(session_.ModelLock);
  // The lookup and the later insertion share one hold of the lock, so no other holder can add the
  // same ID in between.
  if (session_.UserMessageQ->FindBySequence(id) != nullptr) return;
  auto message = std::make_unique<TUserMessage>();
  message->Sequence = id;
  message->IsAlert = static_cast<TAlert>(UserMessageFlag(reader.at(kAlertAt)));
  message->Content = reader.trimmed(kContentAt, kContentWidth);
  message->Status = static_cast<TAlertStatus>(UserMessageFlag(reader.at(kStatusAt)));
  TraceDebugging("User Message: " + id + ": " + reader.text(kContentAt, kContentWidth));
  StoreUserMessage(session_, std::move(message));
}

void TMUserMessage::ReceiveFields(const TFieldsList& fields) {
  RingScope ring("TMUserMessage.ReceiveFields");
  if (!session_.UserMessageQ) return;
  const std::string id = fields.GetFieldValue("Seq", 0);
  const std::string text = fields.GetFieldValue("Txt", 0);
  if (!HasMessageID(id)) return;
  {
    std::lock_guard lock(session_.ModelLock);
    // Leaving here also skips the command below, so a host message that arrives twice does not run
    // its command twice.
    if (session_.UserMessageQ->FindBySequence(id) != nullptr) return;
    auto message = std::make_unique<TUserMessage>();
    message->Sequence = id;
    message->IsAlert = TAlert::alAlert;
    message->Content = text;
    message->Status = TAlertStatus::altPending;
    TraceDebugging("User Message: " + id + ": " + text);
    if (!StoreUserMessage(session_, std::move(message))) return;
  }
  // The commands run outside the model lock: the purge and the UUID message thread take it
  // themselves.
  const char command = text.empty() ? '\0' : UpperAscii(text[0]);
  // The first character alone picks the command, in upper or lower case; an empty text gives '\0',
  // which matches neither.
  if (command == 'Z') QueueObjectStatusCommand(session_, text);
  if (command == 'P') session_.Purge(platform::Now());
}

void TMBroadcastMsg::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMBroadcastMsg.Receive");
  const FixedReader reader(buffer, length);
  if (!session_.UserMessageQ || !HasFixedLength(reader, kBroadcastLength, "TMBroadcastMsg")) return;
  std::lock_guard lock(session_.ModelLock);
  auto message = std::make_unique<TUserMessage>();
  // The local ID is drawn and stored under the same hold of the lock.
  message->Sequence = std::to_string(session_.NextUserMessageID());
  message->IsAlert = TAlert::alNormal;
  // Exchange "ABC" and text "Halted" are stored as "ABC: Halted".
  message->Content =
      reader.trimmed(kExchangeAt, kExchangeWidth) + ": " + reader.trimmed(kBroadcastAt, kBroadcastWidth);
  message->Status = TAlertStatus::altPending;
  TraceDebugging("Broadcast Message: " + message->Sequence + ": " + message->Content);
  StoreUserMessage(session_, std::move(message));
}

}  // namespace razadur
