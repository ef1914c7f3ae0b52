// Parses arbitrary bytes as a received host message, reads every field back, rebuilds the
// plain fields as an outgoing message and parses that again: the values must survive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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

  TFrameBuffer frame;
  if (!rebuilt.FillBuffer(frame)) return 0;
  if (frame.size() < 2) std::abort();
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
