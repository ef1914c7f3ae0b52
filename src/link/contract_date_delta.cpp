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

// Copies a run of the message, which may end where its storage ends, without a call for the
// short runs of which a message is made.
[[gnu::always_inline]] inline void CopyRun(char* to, const char* from, std::size_t count) {
  if (count >= 8 && count <= 16) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + count - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + count - 8, &tail, 8);
  } else if (count >= 4 && count < 8) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + count - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + count - 4, &tail, 4);
  } else if (count > 16) {
    std::memcpy(to, from, count);
  } else if (count > 0) {
    to[0] = from[0];
    to[count - 1] = from[count - 1];
    if (count == 3) to[1] = from[1];
  }
}

}  // namespace

[[gnu::always_inline]] inline void TContractDateDelta::Text::AppendFromText(const char* from, std::size_t count) {
  char* to = Extend(count);
  // Whole words: both texts have their spare bytes past the run.
  for (std::size_t done = 0; done < count; done += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, from + done, sizeof word);
    std::memcpy(to + done, &word, sizeof word);
  }
}

void TContractDateDelta::Text::Append(std::string_view text) {
  if (!text.empty()) std::memcpy(Extend(text.size()), text.data(), text.size());
}

void TContractDateDelta::Text::Grow(std::size_t count) {
  bytes_.resize(std::max(bytes_.size() * 2, size_ + count + kSpare));
}

TContractDateDelta::Field* TContractDateDelta::FindPrevious(std::uint64_t keyWord, const char* key,
                                                            std::size_t keyLength) {
  Side& previous = sides_[previous_];
  const std::size_t count = previous.count;
  std::size_t i = hint_ < count ? hint_ : 0;
  for (std::size_t n = 0; n < count; ++n) {
    Field& field = previous.fields[i];
    if (field.keyWord == keyWord && field.keyLength == keyLength && !field.taken &&
        (keyLength <= sizeof keyWord ||
         std::memcmp(previous.text.At(field.keyAt) + sizeof keyWord, key + sizeof keyWord,
                     keyLength - sizeof keyWord) == 0)) {
      hint_ = i + 1;
      return &field;
    }
    if (++i == count) i = 0;
  }
  return nullptr;
}

[[gnu::always_inline]] inline bool TContractDateDelta::Collect(std::size_t at, std::size_t keyLength,
                                                               std::size_t valueLength) {
  Side& collecting = sides_[1 - previous_];
  Side& previous = sides_[previous_];
  if (collecting.count == collecting.fields.size()) collecting.fields.emplace_back();
  Field& kept = collecting.fields[collecting.count++];
  const char* const key = collecting.text.At(at);
  const std::uint64_t keyWord = HeadWord(key, keyLength);
  kept.keyWord = keyWord;
  kept.keyAt = static_cast<std::uint32_t>(at);
  kept.keyLength = static_cast<std::uint32_t>(keyLength);
  kept.valueLength = static_cast<std::uint32_t>(valueLength);
  kept.taken = false;
  // Mostly the field where the previous message had it, without the search.
  Field* before = nullptr;
  if (hint_ < previous.count) {
    Field& next = previous.fields[hint_];
    if (next.keyWord == keyWord && next.keyLength == keyLength && keyLength <= sizeof keyWord && !next.taken) {
      before = &next;
      ++hint_;
    }
  }
  if (before == nullptr) before = FindPrevious(keyWord, key, keyLength);
  const bool changed = before == nullptr || before->valueLength != valueLength ||
                       !SameBytes(previous.text.At(before->ValueAt()), key + keyLength + 1, valueLength);
  if (changed) line_.AppendFromText(key, kept.EntryLength());
  if (before != nullptr) before->taken = true;
  return changed;
}

[[gnu::always_inline]] inline bool TContractDateDelta::CollectTag(std::string_view prefix, std::string_view tag,
                                                                  std::string_view value, std::string_view wire) {
  // The key and the value are kept for the next message first, as "key=value," so that the
  // line takes them in one piece; the key is looked up there.
  Text& text = sides_[1 - previous_].text;
  const std::size_t keyLength = prefix.size() + tag.size();
  const std::size_t length = keyLength + 1 + value.size() + 1;
  const std::size_t at = text.Size();
  char* const entry = text.Extend(length);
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
  return Collect(at, keyLength, value.size());
}

void TContractDateDelta::BuildLine(const TFieldsList& fields) {
  line_.Clear();
  line_.Append(kLineStart);
  Side& collecting = sides_[1 - previous_];
  collecting.count = 0;
  collecting.text.Clear();
  hint_ = 0;
  bool commodityChanged = false;
  std::size_t index = 0;
  for (; index < fields.Count(); ++index) {
    const std::string_view tag = fields.At(index).Tag;
    if (tag == kLegGroupStart) break;
    if (IsSecretTag(tag)) continue;
    const bool changed = CollectTag({}, tag, fields.ValueAt(index, 0), fields.WireTextAt(index));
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
      CollectTag(prefix, tag, value, occurrence == 0 ? fields.WireTextAt(i) : std::string_view());
    }
  }
  const Side& previous = sides_[previous_];
  for (std::size_t i = 0; i < previous.count; ++i) {
    const Field& field = previous.fields[i];
    if (field.taken) continue;
    line_.Append("**");
    line_.Append(previous.KeyOf(field));
    line_.Append("**,");
  }
  previous_ = 1 - previous_;
  if (commodityChanged) {
    // The kept text is every entry of the message in order.
    line_.Clear();
    line_.Append(kLineStart);
    line_.Append(collecting.text.View());
  }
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
