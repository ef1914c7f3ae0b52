#include "link/contract_date_delta.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "base/secret_fields.h"
#include "base/trace.h"
#include "link/tag_value_fields.h"

namespace razadur {
namespace {

constexpr std::string_view kLegGroupStart = "X1";
constexpr std::string_view kLineStart = "RMsg:";

// A key's or value's first eight bytes are taken as one word with the bytes past its end
// masked off, which needs the first byte in the low bits.
static_assert(std::endian::native == std::endian::little);

// The `length` bytes at `at` as a word, zero past them; eight bytes at `at` must be readable.
std::uint64_t HeadWord(const char* at, std::size_t length) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return length >= sizeof word ? word : word & ((std::uint64_t{1} << (8 * length)) - 1);
}

// Both runs lie in texts with their spare bytes.
bool SameBytes(const char* left, const char* right, std::size_t length) {
  if (length <= sizeof(std::uint64_t)) return HeadWord(left, length) == HeadWord(right, length);
  return std::memcmp(left, right, length) == 0;
}

// Copies `count` bytes, from sizeof(T) to twice that, as two words that may overlap.
template <class T>
void CopyTwoWords(char* to, const char* from, std::size_t count) {
  T head;
  T tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + count - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + count - sizeof tail, &tail, sizeof tail);
}

// Copies a run of the message, which may end where its storage ends, without a call for the
// short runs of which a message is made.
[[gnu::always_inline]] inline void CopyRun(char* to, const char* from, std::size_t count) {
  if (count >= 8 && count <= 16) {
    CopyTwoWords<std::uint64_t>(to, from, count);
  } else if (count >= 4 && count < 8) {
    CopyTwoWords<std::uint32_t>(to, from, count);
  } else if (count > 16) {
    std::memcpy(to, from, count);
  } else if (count > 0) {
    to[0] = from[0];
    to[count - 1] = from[count - 1];
    if (count == 3) to[1] = from[1];
  }
}

}  // namespace

TContractDateDelta::Text::Cursor TContractDateDelta::Text::Grown(const Cursor& cursor, std::size_t count) {
  bytes_.resize(std::max(bytes_.size() * 2, cursor.size + count + kSpare));
  return Cursor{bytes_.data(), cursor.size, bytes_.size() - kSpare};
}

std::size_t TContractDateDelta::FindPrevious(const Side& previous, std::size_t hint, std::uint64_t keyWord,
                                             const char* key, std::size_t keyLength) {
  const std::size_t count = previous.count;
  std::size_t i = hint < count ? hint : 0;
  for (std::size_t n = 0; n < count; ++n) {
    const Field& field = previous.fields[i];
    if (field.keyWord == keyWord && field.keyLength == keyLength && !field.taken &&
        (keyLength <= sizeof keyWord ||
         std::memcmp(previous.text.Data() + field.keyAt + sizeof keyWord, key + sizeof keyWord,
                     keyLength - sizeof keyWord) == 0)) {
      return i;
    }
    if (++i == count) i = 0;
  }
  return count;
}

void TContractDateDelta::BuildLine(const TFieldsList& fields) {
  Side& collecting = sides_[1 - previous_];
  Side& previous = sides_[previous_];
  // Everything that changes field by field is held in locals, so that it stays in registers
  // while the bytes are written.
  Text::Cursor text = collecting.text.Start();
  Text::Cursor line = line_.Start();
  std::vector<Field>& keptFields = collecting.fields;
  Field* kept = keptFields.data();
  std::size_t keptCount = 0;
  std::size_t keptRoom = keptFields.size();
  Field* const before = previous.fields.data();
  const std::size_t beforeCount = previous.count;
  const char* const beforeText = previous.text.Data();
  // Where the next look-up starts: messages mostly repeat the previous one's order.
  std::size_t hint = 0;

  const auto put = [&](std::string_view run) __attribute__((always_inline)) {
    if (line.room - line.size < run.size()) line = line_.Grown(line, run.size());
    CopyRun(line.data + line.size, run.data(), run.size());
    line.size += run.size();
  };
  // Takes one tag of the message keyed `prefix` and the tag; `wire` is the list's
  // "tag=value<0x01>" of its value when it holds one, else empty. The key and the value are
  // kept for the next message first, as "key=value," so that the line takes them in one
  // piece when they are new or changed (true then).
  const auto collect = [&](std::string_view prefix, std::string_view tag, std::string_view value,
                           std::string_view wire) __attribute__((always_inline)) {
    const std::size_t keyLength = prefix.size() + tag.size();
    const std::size_t length = keyLength + 1 + value.size() + 1;
    if (text.room - text.size < length) text = collecting.text.Grown(text, length);
    char* const entry = text.data + text.size;
    char* out = entry;
    if (!prefix.empty()) {
      CopyRun(out, prefix.data(), prefix.size());
      out += prefix.size();
    }
    if (wire.size() == tag.size() + 1 + value.size() + 1) {
      CopyRun(out, wire.data(), wire.size());
    } else {
      CopyRun(out, tag.data(), tag.size());
      out[tag.size()] = '=';
      CopyRun(out + tag.size() + 1, value.data(), value.size());
    }
    entry[length - 1] = ',';
    if (keptCount == keptRoom) {
      keptFields.resize(std::max<std::size_t>(16, 2 * keptRoom));
      kept = keptFields.data();
      keptRoom = keptFields.size();
    }
    const std::uint64_t keyWord = HeadWord(entry, keyLength);
    kept[keptCount++] = Field{keyWord, static_cast<std::uint32_t>(text.size), static_cast<std::uint32_t>(keyLength),
                              static_cast<std::uint32_t>(value.size()), false};
    text.size += length;
    // Mostly the field where the previous message had it, without the search.
    std::size_t found = hint;
    if (!(hint < beforeCount && before[hint].keyWord == keyWord && before[hint].keyLength == keyLength &&
          keyLength <= sizeof keyWord && !before[hint].taken)) {
      found = FindPrevious(previous, hint, keyWord, entry, keyLength);
    }
    const bool changed = found == beforeCount || before[found].valueLength != value.size() ||
                         !SameBytes(beforeText + before[found].ValueAt(), entry + keyLength + 1, value.size());
    if (found != beforeCount) {
      before[found].taken = true;
      hint = found + 1;
    }
    if (changed) {
      if (line.room - line.size < length) line = line_.Grown(line, length);
      // Whole words: both texts have their spare bytes past the entry.
      char* const to = line.data + line.size;
      for (std::size_t done = 0; done < length; done += sizeof(std::uint64_t)) {
        std::uint64_t word;
        std::memcpy(&word, entry + done, sizeof word);
        std::memcpy(to + done, &word, sizeof word);
      }
      line.size += length;
    }
    return changed;
  };

  put(kLineStart);
  bool commodityChanged = false;
  std::size_t index = 0;
  for (; index < fields.Count(); ++index) {
    const std::string_view tag = fields.At(index).Tag;
    if (tag == kLegGroupStart) break;
    if (IsSecretTag(tag)) continue;
    const bool changed = collect({}, tag, fields.ValueAt(index, 0), fields.WireTextAt(index));
    if (changed && tag == "C") commodityChanged = true;
  }
  // The leg group, occurrence by occurrence while the occurrence has an "X1"; every tag from
  // "X1" to the end of the message belongs to it.
  const std::size_t groupStart = index;
  for (std::size_t occurrence = 0; groupStart < fields.Count() && !fields.ValueAt(groupStart, occurrence).empty();
       ++occurrence) {
    // "g<occurrence>:" before each tag of the occurrence.
    char prefixText[24] = {'g'};
    char* const number = prefixText + 1;
    char* end = std::to_chars(number, prefixText + sizeof prefixText - 1, occurrence + 1).ptr;
    *end++ = ':';
    const std::string_view prefix(prefixText, static_cast<std::size_t>(end - prefixText));
    for (std::size_t i = groupStart; i < fields.Count(); ++i) {
      const std::string_view tag = fields.At(i).Tag;
      const std::string_view value = fields.ValueAt(i, occurrence);
      if (value.empty() || IsSecretTag(tag)) continue;
      // The list holds only an entry's first value as its wire text.
      collect(prefix, tag, value, occurrence == 0 ? fields.WireTextAt(i) : std::string_view());
    }
  }
  for (std::size_t i = 0; i < beforeCount; ++i) {
    if (before[i].taken) continue;
    put("**");
    put(std::string_view(beforeText + before[i].keyAt, before[i].keyLength));
    put("**,");
  }
  if (commodityChanged) {
    // The kept text is every entry of the message in order.
    line.size = 0;
    put(kLineStart);
    put(std::string_view(text.data, text.size));
  }
  collecting.count = keptCount;
  collecting.text.Finish(text);
  line_.Finish(line);
  previous_ = 1 - previous_;
}

std::string TContractDateDelta::Line(const TFieldsList& fields) {
  std::lock_guard lock(lock_);
  BuildLine(fields);
  return std::string(line_.View());
}

void TContractDateDelta::Log(const TFieldsList& fields) {
  if (!TraceFileOpen()) return;
  std::lock_guard lock(lock_);
  BuildLine(fields);
  // A download writes one line per contract: they go out with the next flushed line.
  TraceLineUnflushed(line_.View());
}

}  // namespace razadur
