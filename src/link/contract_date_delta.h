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
  // Bytes written through a pointer. The storage grows only when a message needs more than
  // every one before it, and always holds kSpare bytes past the end, so that keys and values
  // of up to eight bytes are read and compared as one word.
  class Text {
   public:
    static constexpr std::size_t kSpare = 8;
    // Room for `count` more bytes, which the caller writes.
    char* Extend(std::size_t count) {
      if (bytes_.size() - size_ < count + kSpare) Grow(count);
      char* at = bytes_.data() + size_;
      size_ += count;
      return at;
    }
    void Append(std::string_view text);
    // Appends a run of a text such as this one, with its spare bytes.
    void AppendFromText(const char* from, std::size_t count);
    void Clear() { size_ = 0; }
    std::size_t Size() const { return size_; }
    const char* At(std::size_t offset) const { return bytes_.data() + offset; }
    std::string_view View() const { return std::string_view(bytes_.data(), size_); }

   private:
    void Grow(std::size_t count);
    std::vector<char> bytes_ = std::vector<char>(kSpare);
    std::size_t size_ = 0;
  };
  // A field's key and value, as places in the text of its list, which holds "key=value,".
  struct Field {
    // The key's first eight bytes, zero past its end.
    std::uint64_t keyWord = 0;
    std::uint32_t keyAt = 0;
    std::uint32_t keyLength = 0;
    std::uint32_t valueLength = 0;
    bool taken = false;
    std::uint32_t ValueAt() const { return keyAt + keyLength + 1; }
    // "key=value," as the text keeps it.
    std::size_t EntryLength() const { return keyLength + 1 + valueLength + 1; }
  };
  // The fields of one message and their text.
  struct Side {
    std::vector<Field> fields;
    std::size_t count = 0;
    Text text;
    std::string_view KeyOf(const Field& field) const { return std::string_view(text.At(field.keyAt), field.keyLength); }
  };
  // Takes one field of the message, "key=value," written at offset `at` of the collecting
  // side's text, appending it to the line when it is new or changed; true then.
  bool Collect(std::size_t at, std::size_t keyLength, std::size_t valueLength);
  // Takes a tag of the message keyed `prefix` and the tag; `wire` is the list's "tag=value<0x01>"
  // of its value when it holds one, else empty.
  bool CollectTag(std::string_view prefix, std::string_view tag, std::string_view value, std::string_view wire);
  // The previous message's field of the key not taken yet; nullptr when there is none.
  Field* FindPrevious(std::uint64_t keyWord, const char* key, std::size_t keyLength);
  void BuildLine(const TFieldsList& fields);

  std::mutex lock_;
  // Both sides keep their memory from message to message, so that a run of similar messages
  // costs no allocation; they change roles after each message.
  Side sides_[2];
  std::size_t previous_ = 0;
  // Where the next look-up starts: messages mostly repeat the previous one's order.
  std::size_t hint_ = 0;
  Text line_;
};

}  // namespace razadur
