#include "link/tag_value_fields.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "base/number_text.h"
#include "base/trace.h"
#include "model/model_context.h"

namespace razadur {
namespace {

constexpr char Folded(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool SameTag(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Folded(a[i]) != Folded(b[i])) return false;
  }
  return true;
}

constexpr std::uint32_t FoldedByte(char ch) { return static_cast<unsigned char>(Folded(ch)); }

// The tag's first three bytes folded to upper case, its length (up to 255) in the top byte.
// Tags of up to three bytes that share a key are the same tag; longer ones are compared whole.
constexpr std::uint32_t TagKey(std::string_view tag) {
  const std::size_t size = tag.size();
  std::uint32_t key = static_cast<std::uint32_t>(std::min<std::size_t>(size, 0xFF)) << 24;
  if (size > 0) key |= FoldedByte(tag[0]);
  if (size > 1) key |= FoldedByte(tag[1]) << 8;
  if (size > 2) key |= FoldedByte(tag[2]) << 16;
  return key;
}

constexpr std::uint32_t kGroupStartKey = TagKey(kGroupStartTag);
constexpr std::uint32_t kGroupEndKey = TagKey(kGroupEndTag);

std::uint32_t Mixed(std::uint32_t key) {
  key *= 0x9E3779B1u;
  return key ^ (key >> 15);
}

// Bit 7 of each byte of `word` that equals `byte`, nothing else.
std::uint64_t BytesEqual(std::uint64_t word, char byte) {
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t x = word ^ (0x0101010101010101ULL * static_cast<unsigned char>(byte));
  return ~(((x & kLow) + kLow) | x | kLow);
}

// Eight bytes from `at` as one little-endian word; those past the `left` that remain read as 0.
std::uint64_t WordAt(const char* at, std::uint32_t left) {
  std::uint64_t word = 0;
  if (left >= 8) {
    std::memcpy(&word, at, 8);
  } else {
    std::memcpy(&word, at, left);
  }
  return word;
}

constexpr std::int32_t kMaxOccurrence = 256;
constexpr std::size_t kFirstSlots = 64;
static_assert(std::endian::native == std::endian::little, "the field scan reads words little-endian");

bool IsControlByte(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 0x20 || byte == 0x7F;
}

void RecordBadGroupNumber(std::string_view value) {
  ErrorRecord record;
  record.sender = "TFieldsList";
  record.methodName = "SetFields";
  record.className = "EConvertError";
  record.message = "'" + std::string(value) + "' is not a valid integer value";
  WriteErrorRecord(record);
}

}  // namespace

bool IsContractDateText(std::string_view text) {
  return text.size() >= 8 && text.substr(4, 4) == "3658";
}

TFieldsList::TFieldsList(bool removesInnerControlBytes)
    : removesInnerControlBytes_(removesInnerControlBytes) {}

void TFieldsList::Clear() {
  bytes_.clear();
  entries_.clear();
  values_.clear();
  if (!slots_.empty()) std::memset(slots_.data(), 0, slots_.size() * sizeof(std::uint32_t));
}

void TFieldsList::SetFieldsFromBuffer(const char* buffer, std::size_t length) {
  if (buffer == nullptr) length = 0;
  const void* nul = length == 0 ? nullptr : std::memchr(buffer, '\0', length);
  const std::size_t size = nul == nullptr ? length : static_cast<const char*>(nul) - buffer;
  SetFields(std::string_view(buffer == nullptr ? "" : buffer, size));
}

void TFieldsList::SetFields(std::string_view text) {
  const TModelContext* model = CurrentModel();
  const bool downloading = model != nullptr && model->Downloading;
  if (!(downloading && IsContractDateText(text))) {
    TraceSentMessage("TFieldsList.SetFields: ", text);
  }

  // Slices are 32-bit; no frame comes near that.
  text = text.substr(0, std::numeric_limits<std::uint32_t>::max() - 1);
  Clear();
  // The text may be a part of what the list held: it then fits the store and moves down in it.
  if (!text.empty()) std::memmove(bytes_.Extend(text.size()), text.data(), text.size());

  ParseStore();
}

void TFieldsList::ParseStore() {
  const char* data = bytes_.data();
  const auto size = static_cast<std::uint32_t>(bytes_.size());
  int occurrence = 0;
  int group = 0;
  std::uint32_t start = 0;
  std::uint32_t equals = kNone;
  // Eight bytes at a time: the separators and '=' signs of a word in the order they stand.
  for (std::uint32_t base = 0; base < size; base += 8) {
    const std::uint64_t word = WordAt(data + base, size - base);
    const std::uint64_t separators = BytesEqual(word, kFieldSeparator);
    for (std::uint64_t marks = separators | BytesEqual(word, '='); marks != 0; marks &= marks - 1) {
      const int bit = std::countr_zero(marks);
      const std::uint32_t at = base + static_cast<std::uint32_t>(bit / 8);
      if (((separators >> bit) & 1) == 0) {
        if (equals == kNone) equals = at;
        continue;
      }
      // A field without '=' is skipped.
      if (equals != kNone) {
        const std::string_view tag(data + start, equals - start);
        const std::uint32_t key = TagKey(tag);
        if (key == kGroupStartKey && tag == kGroupStartTag) {
          const std::string_view value(data + equals + 1, at - equals - 1);
          const auto number = TextToInt(value);
          if (!number) {
            // The fields parsed so far stay, and the message is processed with them.
            RecordBadGroupNumber(value);
            return;
          }
          if (*number == group) {
            occurrence += 1;
          } else {
            group = *number;
            occurrence = 1;
          }
        } else if (key != kGroupEndKey || tag != kGroupEndTag) {
          const Slice value = CleanInPlace(equals + 1, at);
          // No element past 255 can be read, and padding up to a forged occurrence would be
          // unbounded.
          if (value.length != 0 && occurrence <= kMaxOccurrence) {
            AddValue(Find(tag, key), Slice{start, equals - start}, key, value, false, -1, occurrence);
          }
        }
      }
      start = at + 1;
      equals = kNone;
    }
  }
}

[[gnu::always_inline]] inline TFieldsList::Slice TFieldsList::CleanInPlace(std::uint32_t first, std::uint32_t last) {
  char* bytes = bytes_.data();
  if (removesInnerControlBytes_) {
    // Control bytes go first, so the blanks they hid are trimmed and the value reads back as
    // sent.
    std::uint32_t i = first;
    while (i < last && !IsControlByte(bytes[i])) ++i;
    std::uint32_t kept = i;
    for (; i < last; ++i) {
      if (!IsControlByte(bytes[i])) bytes[kept++] = bytes[i];
    }
    last = kept;
  }
  const std::string_view clean = TrimView(std::string_view(bytes + first, last - first));
  return Slice{static_cast<std::uint32_t>(clean.data() - bytes), static_cast<std::uint32_t>(clean.size())};
}

void TFieldsList::AddField(std::string_view tag, std::string_view value, bool replace,
                           std::int32_t groupNo, std::int32_t occurrence) {
  // No element past 255 can be read, and padding up to a forged occurrence would be unbounded.
  if (occurrence > kMaxOccurrence) return;
  if (bytes_.Holds(tag.data()) || bytes_.Holds(value.data())) {
    // A view into this list would move as the store grows.
    const std::string ownTag(tag);
    const std::string ownValue(value);
    AddField(ownTag, ownValue, replace, groupNo, occurrence);
    return;
  }
  const auto first = static_cast<std::uint32_t>(bytes_.size());
  if (!value.empty()) std::memcpy(bytes_.Extend(value.size()), value.data(), value.size());
  const Slice clean = CleanInPlace(first, static_cast<std::uint32_t>(bytes_.size()));
  if (clean.length == 0) {
    bytes_.Truncate(first);
    return;
  }
  bytes_.Truncate(clean.offset + clean.length);
  const std::uint32_t key = TagKey(tag);
  const Place place = Find(tag, key);
  Slice tagSlice;
  if (place.index == entries_.size()) {
    tagSlice = Slice{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(tag.size())};
    if (!tag.empty()) std::memcpy(bytes_.Extend(tag.size()), tag.data(), tag.size());
  }
  AddValue(place, tagSlice, key, clean, replace, groupNo, occurrence);
}

[[gnu::always_inline]] inline void TFieldsList::AddValue(Place place, Slice tag, std::uint32_t key, Slice value, bool replace,
                           std::int32_t groupNo, std::int32_t occurrence) {
  const std::uint32_t wanted = occurrence > 1 ? static_cast<std::uint32_t>(occurrence) : 1;
  if (place.index == entries_.size()) {
    if ((place.index + 1) * 2 > slots_.size()) {
      Rehash(std::max(kFirstSlots, slots_.size() * 2));
      place = Find(View(tag), key);
    }
    slots_[place.slot] = static_cast<std::uint32_t>(place.index + 1);
    entries_.push_back(TagEntry{key, tag, groupNo, wanted, value, wanted - 1, kNone, kNone});
    return;
  }
  TagEntry& entry = entries_[place.index];
  entry.groupNo = groupNo;
  const auto at = static_cast<std::uint32_t>(values_.size());
  if (replace) {
    if (entry.element != 0) {
      // Element 0 was padding: the first stored value moves to the front of the later ones.
      values_.push_back(Value{entry.value, entry.element, entry.more});
      if (entry.more == kNone) entry.last = at;
      entry.more = at;
      entry.element = 0;
    }
    entry.value = value;
    return;
  }
  const std::uint32_t element = std::max(entry.size, wanted - 1);
  values_.push_back(Value{value, element, kNone});
  if (entry.more == kNone) {
    entry.more = at;
  } else {
    values_[entry.last].next = at;
  }
  entry.last = at;
  entry.size = element + 1;
}

void TFieldsList::Rehash(std::size_t slots) {
  slots_.clear();
  std::memset(slots_.Extend(slots), 0, slots * sizeof(std::uint32_t));
  const std::size_t mask = slots - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = Mixed(entries_[i].key) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

[[gnu::always_inline]] inline TFieldsList::Place TFieldsList::Find(std::string_view tag, std::uint32_t key) const {
  if (slots_.empty()) return Place{entries_.size(), 0};
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = Mixed(key) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == 0) return Place{entries_.size(), slot};
    const std::size_t index = held - 1;
    if (entries_[index].key == key && (tag.size() <= 3 || SameTag(View(entries_[index].tag), tag))) {
      return Place{index, slot};
    }
  }
}

std::string TFieldsList::GetFieldValue(std::string_view tag, int index) const {
  return std::string(FieldView(tag, index));
}

std::string_view TFieldsList::FieldView(std::string_view tag, int index) const {
  if (index < 0 || index > 255) return {};
  return ValueAt(Find(tag, TagKey(tag)).index, static_cast<std::size_t>(index));
}

int TFieldsList::FieldCount(std::string_view tag) const {
  return FieldCountAt(static_cast<int>(Find(tag, TagKey(tag)).index));
}

}  // namespace razadur
