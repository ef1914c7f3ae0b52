#include "link/host_message.h"

#include <charconv>
#include <cstring>

#include "base/trace.h"

namespace razadur {
namespace {

// Counts the bytes of the fields a message is made of.
struct LengthSink {
  void Field(std::string_view tag, std::string_view value) { length += tag.size() + value.size() + 2; }
  std::size_t length = 0;
};

// Writes the fields into bytes reserved for exactly their length.
struct WriteSink {
  void Field(std::string_view tag, std::string_view value) {
    if (!tag.empty()) std::memcpy(out, tag.data(), tag.size());
    out += tag.size();
    *out++ = '=';
    // A padded element is an empty view without bytes.
    if (!value.empty()) std::memcpy(out, value.data(), value.size());
    out += value.size();
    *out++ = kFieldSeparator;
  }
  char* out;
};

// The end of the group that starts at entry `first`: the run of consecutive entries with its
// group number.
std::size_t GroupEnd(const TFieldsList& list, std::size_t first) {
  const std::int32_t group = list.At(first).GroupNo;
  std::size_t end = first + 1;
  while (end < list.Count() && list.At(end).GroupNo == group) ++end;
  return end;
}

// Writes the entries first to end - 1 once per occurrence of the first.
template <class Sink>
void AppendGroup(Sink& sink, const TFieldsList& list, std::size_t first, std::size_t end) {
  char digits[12];
  const auto written = std::to_chars(digits, digits + sizeof digits, list.At(first).GroupNo);
  const std::string_view number(digits, static_cast<std::size_t>(written.ptr - digits));
  const auto occurrences = static_cast<std::size_t>(list.FieldCountAt(static_cast<int>(first)));
  for (std::size_t k = 0; k < occurrences; ++k) {
    sink.Field(kGroupStartTag, number);
    for (std::size_t i = first; i < end; ++i) {
      if (static_cast<std::size_t>(list.FieldCountAt(static_cast<int>(i))) > k) {
        sink.Field(list.At(i).Tag, list.ValueAt(i, k));
      }
    }
    sink.Field(kGroupEndTag, number);
  }
}

// A single value is written plainly even with a group number, so a group of one occurrence
// travels without markers; a tag with several values starts a group, which takes the entries
// that follow with its number. One pass writes the plain fields, the other the groups.
template <class Sink>
void AppendList(Sink& sink, const TFieldsList& list, bool groups) {
  std::size_t i = 0;
  while (i < list.Count()) {
    if (list.FieldCountAt(static_cast<int>(i)) == 1) {
      if (!groups) sink.Field(list.At(i).Tag, list.ValueAt(i, 0));
      ++i;
    } else {
      const std::size_t end = GroupEnd(list, i);
      if (groups) AppendGroup(sink, list, i, end);
      i = end;
    }
  }
}

// Plain fields come first, then the groups, so a field added after a group is still written
// and never lands inside the group's last occurrence on the receiving side.
template <class Sink>
void AppendMessage(Sink& sink, const TFieldsList& fields, const TFieldsList& groupFields) {
  AppendList(sink, fields, false);
  AppendList(sink, groupFields, false);
  AppendList(sink, fields, true);
  AppendList(sink, groupFields, true);
}

}  // namespace

void AppendFrameBytes(TFrameBuffer& buffer, const char* data, std::size_t count) {
  buffer.append(data, count);
}

char* ExtendFrameBytes(TFrameBuffer& buffer, std::size_t count) {
  const std::size_t start = buffer.size();
  buffer.resize(start + count);
  return buffer.data() + start;
}

std::string TSendHostMessage::MessageText() const {
  LengthSink length;
  AppendMessage(length, Fields, GroupFields);
  std::string text(length.length, '\0');
  WriteSink write{text.data()};
  AppendMessage(write, Fields, GroupFields);
  return text;
}

bool TSendHostMessage::FillBuffer(TFrameBuffer& buffer) {
  LengthSink length;
  AppendMessage(length, Fields, GroupFields);
  if (length.length > kMaxFramePayload) {
    TraceLine("TSendHostMessage.FillBuffer: message of " + std::to_string(length.length) +
              " bytes is longer than a frame can carry; not sent");
    return false;
  }
  // One reservation for the whole frame; the fields are written straight into it.
  MsgLength = static_cast<std::uint16_t>(length.length);
  char* frame = ExtendFrameBytes(buffer, 2 + length.length);
  frame[0] = static_cast<char>(MsgLength >> 8);
  frame[1] = static_cast<char>(MsgLength & 0xFF);
  WriteSink write{frame + 2};
  AppendMessage(write, Fields, GroupFields);
  return true;
}

}  // namespace razadur
