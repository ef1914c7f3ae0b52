#include "link/host_message.h"

#include "base/trace.h"

namespace razadur {
namespace {

void AppendField(std::string& text, std::string_view tag, std::string_view value) {
  text += tag;
  text += '=';
  text += value;
  text += kFieldSeparator;
}

// Writes the group that starts at entry `first`: the run of consecutive entries with its
// group number, once per occurrence. Returns the position after the run.
std::size_t AppendGroup(std::string& text, const TFieldsList& list, std::size_t first) {
  const TFieldValueObject& head = *list.At(first).Object;
  const std::int32_t group = head.GroupNo;
  const std::string number = std::to_string(group);
  std::size_t end = first;
  while (end < list.Count() && list.At(end).Object != nullptr &&
         list.At(end).Object->GroupNo == group) {
    ++end;
  }
  for (std::size_t k = 0; k < head.Values.size(); ++k) {
    AppendField(text, kGroupStartTag, number);
    for (std::size_t i = first; i < end; ++i) {
      const auto& values = list.At(i).Object->Values;
      if (values.size() > k) AppendField(text, list.At(i).Tag, values[k]);
    }
    AppendField(text, kGroupEndTag, number);
  }
  return end;
}

// A single value is written plainly even with a group number, so a group of one occurrence
// travels without markers; a tag with several values starts a group.
void AppendList(std::string& plain, std::string& groups, const TFieldsList& list) {
  std::size_t i = 0;
  while (i < list.Count()) {
    const auto& entry = list.At(i);
    if (entry.Object == nullptr) {
      ++i;
    } else if (entry.Object->Values.size() == 1) {
      AppendField(plain, entry.Tag, entry.Object->Values[0]);
      ++i;
    } else {
      i = AppendGroup(groups, list, i);
    }
  }
}

}  // namespace

void AppendFrameBytes(TFrameBuffer& buffer, const char* data, std::size_t count) {
  buffer.append(data, count);
}

std::string TSendHostMessage::MessageText() const {
  std::string plain;
  std::string groups;
  AppendList(plain, groups, Fields);
  AppendList(plain, groups, GroupFields);
  return plain + groups;
}

bool TSendHostMessage::FillBuffer(TFrameBuffer& buffer) {
  const std::string text = MessageText();
  if (text.size() > kMaxFramePayload) {
    TraceLine("TSendHostMessage.FillBuffer: message of " + std::to_string(text.size()) +
              " bytes is longer than a frame can carry; not sent");
    return false;
  }
  MsgLength = static_cast<std::uint16_t>(text.size());
  const char header[2] = {static_cast<char>(MsgLength >> 8), static_cast<char>(MsgLength & 0xFF)};
  AppendFrameBytes(buffer, header, sizeof header);
  AppendFrameBytes(buffer, text.data(), text.size());
  return true;
}

}  // namespace razadur
