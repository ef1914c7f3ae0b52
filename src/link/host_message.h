// Bases of the tag=value host messages: TReceiveHostMessage for received ones, TSendHostMessage
// for sent ones, whose FillBuffer writes one length-prefixed frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/tag_value_fields.h"

namespace razadur {

// Where an outgoing frame is written. A byte string stands in for the link's TDynamicBuffer;
// AppendFrameBytes and ExtendFrameBytes are the only places that grow it.
using TFrameBuffer = std::string;
void AppendFrameBytes(TFrameBuffer& buffer, const char* data, std::size_t count);
// Adds `count` bytes to the end of the buffer for the caller to write in place; returns the
// first of them.
char* ExtendFrameBytes(TFrameBuffer& buffer, std::size_t count);

// The receiver ignores the top bit of the 2-byte length, so a frame carries 32767 bytes.
inline constexpr std::size_t kMaxFramePayload = 0x7FFF;

class TReceiveHostMessage {
 public:
  virtual ~TReceiveHostMessage() = default;
  virtual void ReceiveFields(const TFieldsList& fields) = 0;
};

class TSendHostMessage {
 public:
  virtual ~TSendHostMessage() = default;

  // Appends the length header and the message text. A text longer than a frame can carry is
  // refused: nothing is written, the refusal is traced and the result is false.
  [[nodiscard]] virtual bool FillBuffer(TFrameBuffer& buffer);
  // The message text as FillBuffer writes it. Plain fields come first, then the groups, so a
  // field added after a group is still written and never lands inside the group's last
  // occurrence on the receiving side.
  std::string MessageText() const;

  // The message's fields, "Msg" first.
  TFieldsSendList Fields;
  // Repeating groups written after Fields (the wholesale order's legs).
  TFieldsSendList GroupFields;
  std::uint16_t MsgLength = 0;

 protected:
  // Adds the "Msg" field with the four-digit code.
  void AddMessageCode(std::string_view code) { Fields.AddField("Msg", code, false, -1, -1); }
};

}  // namespace razadur
