// Parses arbitrary bytes as a received host message, reads every field back, rebuilds the
// plain fields as an outgoing message and parses that again: the values must survive, and the
// frame must hold exactly the rebuilt fields. Parsed as an outgoing list, no value may keep a
// control byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link/host_message.h"
#include "link/tag_value_fields.h"

namespace {

class FuzzMessage : public razadur::TSendHostMessage {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace razadur;
  TFieldsList received;
  received.SetFieldsFromBuffer(reinterpret_cast<const char*>(data), size);

  FuzzMessage rebuilt;
  for (std::size_t i = 0; i < received.Count(); ++i) {
    const auto& entry = received.At(i);
    const int count = received.FieldCountAt(static_cast<int>(i));
    for (int k = 0; k < count + 1; ++k) (void)received.GetFieldValue(entry.Tag, k);
    // Tags holding the separator or '=' cannot be written back as they were read.
    if (entry.Tag.empty() || entry.Tag.find('=') != std::string::npos ||
        entry.Tag == kGroupStartTag || entry.Tag == kGroupEndTag) {
      continue;
    }
    if (count == 1) rebuilt.Fields.AddField(entry.Tag, received.ValueAt(i, 0), false, -1, -1);
  }

  TFieldsSendList outgoing;
  outgoing.SetFieldsFromBuffer(reinterpret_cast<const char*>(data), size);
  for (std::size_t i = 0; i < outgoing.Count(); ++i) {
    for (const char ch : outgoing.ValueAt(i, 0)) {
      if (static_cast<unsigned char>(ch) < 0x20 || ch == '\x7f') std::abort();
    }
  }

  TFrameBuffer frame;
  if (!rebuilt.FillBuffer(frame)) return 0;
  if (frame.size() < 2) std::abort();
  std::string expected;
  for (std::size_t i = 0; i < rebuilt.Fields.Count(); ++i) {
    expected.append(rebuilt.Fields.At(i).Tag).append("=").append(rebuilt.Fields.ValueAt(i, 0)).append("\x01");
  }
  if (std::string_view(frame).substr(2) != expected) std::abort();
  TFieldsList reparsed;
  reparsed.SetFields(std::string_view(frame).substr(2));
  for (std::size_t i = 0; i < rebuilt.Fields.Count(); ++i) {
    const auto& entry = rebuilt.Fields.At(i);
    // A later tag equal without case joins an earlier entry, so compare the first value only.
    if (reparsed.GetFieldValue(entry.Tag, 0) != rebuilt.Fields.GetFieldValue(entry.Tag, 0)) {
      std::abort();
    }
  }
  return 0;
}
