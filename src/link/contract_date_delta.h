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
  // Bytes kept from message to message. The storage grows only when a message needs more than
  // every one before it, and always holds kSpare bytes past the room it offers, so that keys
  // and values of up to eight bytes are read and compared as one word.
  class Text {
   public:
    static constexpr std::size_t kSpare = 8;
    // Where the text is written during one message: held in locals, which the bytes written
    // cannot alias, and handed back when the message is done.
    struct Cursor {
      char* data;
      std::size_t size;
      // Bytes that may be written from `data` on, the spare ones aside.
      std::size_t room;
    };
    Cursor Start() { return Cursor{bytes_.data(), 0, bytes_.size() - kSpare}; }
    // The cursor once the storage takes `count` bytes past the cursor's; what it holds stays.
    Cursor Grown(const Cursor& cursor, std::size_t count);
    void Finish(const Cursor& cursor) { size_ = cursor.size; }
    const char* Data() const { return bytes_.data(); }
    std::string_view View() const { return std::string_view(bytes_.data(), size_); }

   private:
    std::vector<char> bytes_ = std::vector<char>(kSpare);
    std::size_t size_ = 0;
  };
  // A field's key and value, as places in the text of its list, which holds "key=value,".
  struct Field {
    // The key's first eight bytes, zero past its end.
    std::uint64_t keyWord;
    std::uint32_t keyAt;
    std::uint32_t keyLength;
    std::uint32_t valueLength;
    bool taken;
    std::uint32_t ValueAt() const { return keyAt + keyLength + 1; }
    // "key=value," as the text keeps it.
    std::size_t EntryLength() const { return keyLength + 1 + valueLength + 1; }
  };
  // The fields of one message and their text; only the first `count` fields count.
  struct Side {
    std::vector<Field> fields;
    std::size_t count = 0;
    Text text;
  };
  // The previous message's field of the key not taken yet, from `hint` on; the field's index,
  // or `previous.count` when there is none.
  static std::size_t FindPrevious(const Side& previous, std::size_t hint, std::uint64_t keyWord, const char* key,
                                  std::size_t keyLength);
  void BuildLine(const TFieldsList& fields);

  std::mutex lock_;
  // Both sides keep their memory from message to message, so that a run of similar messages
  // costs no allocation; they change roles after each message.
  Side sides_[2];
  std::size_t previous_ = 0;
  Text line_;
};

}  // namespace razadur
