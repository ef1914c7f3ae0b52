/*
 * Builds the price feed's handshake in a blank-filled body and takes the encryption key from the
 * host's reply. SetFields fills the body first, then FillBuffer adds the code and writes all 146
 * bytes. Replies go the other way: the host's changes the session's key, the price feed's is only
 * traced.
 */
#include "link/handshake_messages.h"

#include "base/date_text.h"
#include "base/debug_switches.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "base/wipe_text.h"
#include "link/link_services.h"
#include "link/fixed_width.h"

namespace razadur {
namespace {

void PutField(std::array<char, TMHandshake::kBodySize>& body, int offset, int width,
              std::string_view text) {
  // MoveStrToBuf takes a last index, hence width - 1. Longer text is cut; after shorter text the
  // bytes keep what they held, normally the constructor's blanks.
  MoveStrToBuf(body.data() + offset, width - 1, text);
}

}  // namespace

void TMHostHandshakeReply::ReceiveFields(const TFieldsList& fields) {
  TMHandshake::ReceiveFields(session_, fields, TPriceSource::psHost);
}

TMHandshake::TMHandshake() {
  MsgLength = kBodySize;
  body_.fill(' ');
  MsgCode = FormatMsgCode(66);
}

void TMHandshake::ReceiveFields(TLinkSession& session, const TFieldsList& fields,
                                TPriceSource source) {
  if (source == TPriceSource::psPriceFeed) return;
  std::string key = fields.GetFieldValue("EnT", 0);
  if (!key.empty()) {
    session.SetEncryption(key);
  } else if (session.GetEncryption() == "NONE") {
    session.SetEncryption(session.DefaultEncryptionKey);
  }
  WipeText(key);
  // Called after the key is set, so the hook can already use it; it also runs when the key stayed
  // as it was.
  if (const auto received = session.Services.Hooks.HostKeyReceived.load()) received(session);
}

void TMHandshake::Receive(const char* buffer, int length) {
  TraceRoutine(RingLevel::Start, "TMHandshake.Receive", "");
  const FixedReader reader(buffer, length);
  if (DebugOn(kDebugging)) TraceLine("Handshake: " + reader.text(136, 10));
  TraceRoutine(RingLevel::Exit, "TMHandshake.Receive", "");
}

void TMHandshake::SetFields(int intervalSeconds, platform::DateTime sent, int sequence) {
  PutField(body_, 4, 6, std::to_string(intervalSeconds));
  PutField(body_, 10, 23, HandshakeTimeText(sent));
  PutField(body_, 136, 10, std::to_string(sequence));
}

void TMHandshake::FillBuffer(TDynamicBuffer& buffer) {
  TraceRoutine(RingLevel::Start, "TMHandshake.FillBuffer", "");
  TNorqMessage::FillBuffer(buffer);
  // Set at each fill, so the body carries the current MsgCode.
  PutField(body_, 0, 4, MsgCode);
  buffer.Write(body_.data(), kBodySize);
  TraceRoutine(RingLevel::Exit, "TMHandshake.FillBuffer", "");
}

std::string HandshakeTimeText(platform::DateTime value) {
  const DateParts parts = DecodeDateTime(value);
  // A time of 09:05:07 ends in "09:05:07.7".
  return FormatDateTime("yyyy-mm-dd hh:nn:ss.", value) + std::to_string(parts.second);
}

}  // namespace razadur
