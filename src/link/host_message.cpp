#include "link/host_message.h"

#include <charconv>
#include <cstring>

#include "base/trace.h"

namespace razadur {
namespace {

// Counts the bytes of the fields a message is made of.
struct LengthSink {
  void Field(std::string_view tag, std::string_view value) { length += tag.size() + value.size() + 2; }
  void Text(std::string_view text) { length += text.size(); }
  std::size_t length = 0;
};

// Writes the fields into bytes reserved for exactly their length. Wire texts that follow one
// another in the list's store go out in one copy; Flush ends the writing.
class WriteSink {
 public:
  explicit WriteSink(char* out) : out_(out) {}

  void Field(std::string_view tag, std::string_view value) {
    Flush();
    Put(tag);
    *out_++ = '=';
    Put(value);
    *out_++ = kFieldSeparator;
  }
  void Text(std::string_view text) {
    if (!pending_.empty() && pending_.data() + pending_.size() == text.data()) {
      pending_ = std::string_view(pending_.data(), pending_.size() + text.size());
    } else {
      Flush();
      pending_ = text;
    }
  }
  void Flush() {
    Put(pending_);
    pending_ = {};
  }

 private:
  void Put(std::string_view bytes) {
    // A padded element is an empty view without bytes.
    if (!bytes.empty()) std::memcpy(out_, bytes.data(), bytes.size());
    out_ += bytes.size();
  }

  char* out_;
  std::string_view pending_;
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
      if (!groups) {
        const std::string_view text = list.WireTextAt(i);
        if (text.empty()) {
          sink.Field(list.At(i).Tag, list.ValueAt(i, 0));
        } else {
          sink.Text(text);
        }
      }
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
  // Lists of plain fields each added once, as most messages are, go out as their stores hold
  // them.
  const auto plainFields = fields.WholeWireText();
  const auto plainGroupFields = groupFields.WholeWireText();
  if (plainFields && plainGroupFields) {
    sink.Text(*plainFields);
    sink.Text(*plainGroupFields);
    return;
  }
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
  WriteSink write(text.data());
  AppendMessage(write, Fields, GroupFields);
  write.Flush();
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
  WriteSink write(frame + 2);
  AppendMessage(write, Fields, GroupFields);
  write.Flush();
  return true;
}

}  // namespace razadur
