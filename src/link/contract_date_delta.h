// The change trace of the host's contract-date messages (LogContractDateDelta): for every
// 3658, 3659 and 3660 one trace line "RMsg:" with only what changed since the previous one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace razadur {

class TFieldsList;

class TContractDateDelta {
 public:
  // The change line of one message, the message's fields then kept as the previous ones:
  // "tag=value," for each tag that is new or changed, "**tag**," for each tag of the previous
  // message that is gone. The leg group's tags, from "X1" on, are keyed "g1:X1", "g2:X1", ...
  // by occurrence. A message of another commodity gives every tag it has. Secret fields are
  // left out.
  std::string Line(const TFieldsList& fields);
  // Writes the line to the trace file, always (nothing is built without a trace file), left
  // in the file's buffer for the next flushed line.
  void Log(const TFieldsList& fields);

 private:
  // A field's key and value, as places in the text of its list, which holds "key=value,".
  struct Field {
    std::uint32_t keyAt = 0;
    std::uint32_t keyLength = 0;
    std::uint32_t valueAt = 0;
    std::uint32_t valueLength = 0;
    bool taken = false;
  };
  static std::string_view KeyOf(const std::string& text, const Field& field) {
    return std::string_view(text).substr(field.keyAt, field.keyLength);
  }
  static std::string_view ValueOf(const std::string& text, const Field& field) {
    return std::string_view(text).substr(field.valueAt, field.valueLength);
  }
  // "key=value," as the text keeps it.
  static std::string_view EntryOf(const std::string& text, const Field& field) {
    return std::string_view(text).substr(field.keyAt, field.keyLength + 1 + field.valueLength + 1);
  }
  // Takes one tag of the message, keyed `prefix` and the tag, into the collecting list,
  // appending it to the line when it is new or changed; true then.
  bool Collect(std::string_view prefix, std::string_view tag, std::string_view value);
  // The previous message's field of the key not taken yet; nullptr when there is none.
  Field* FindPrevious(std::string_view key);
  void BuildLine(const TFieldsList& fields);

  std::mutex lock_;
  // Each list keeps its keys and values in one text, and both lists and texts keep their
  // memory from message to message, so that a run of similar messages costs no allocation;
  // only the first `previousCount_` and `collectedCount_` entries count.
  std::vector<Field> previous_;
  std::string previousText_;
  std::size_t previousCount_ = 0;
  // Where the next look-up starts: messages mostly repeat the previous one's order.
  std::size_t hint_ = 0;
  std::vector<Field> collecting_;
  std::string collectingText_;
  std::size_t collectedCount_ = 0;
  std::string line_;
};

}  // namespace razadur
