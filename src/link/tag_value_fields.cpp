#include "link/tag_value_fields.h"

#include <algorithm>
#include <bit>
#include <emmintrin.h>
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

// The scan reads the store sixteen bytes at a time; it keeps this many bytes after the text.
constexpr std::size_t kScanPadding = 16;

constexpr std::int32_t kMaxOccurrence = 256;
constexpr std::size_t kFirstSlots = 64;

bool IsControlByte(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 0x20 || byte == 0x7F;
}

bool HasControlByte(std::string_view text) {
  // Eight bytes at a time: a byte below blank borrows into its top bit, DEL is matched whole.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kTops = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t del = word ^ (kOnes * 0x7F);
    if ((((word - kOnes * 0x20) | (del - kOnes)) & ~word & kTops) != 0) return true;
  }
  bool found = false;
  for (; i < text.size(); ++i) found |= IsControlByte(text[i]);
  return found;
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

  // Slices and the scan's positions are 32-bit; no frame comes near this.
  text = text.substr(0, std::numeric_limits<std::uint32_t>::max() / 2);
  // The text may be a part of what the list held, which the store may move as it grows.
  std::string own;
  if (bytes_.Holds(text.data())) {
    own.assign(text);
    text = own;
  }
  Clear();
  char* store = bytes_.Extend(text.size() + kScanPadding);
  if (!text.empty()) std::memcpy(store, text.data(), text.size());
  std::memset(store + text.size(), 0, kScanPadding);
  bytes_.Truncate(text.size());

  ParseStore();
}

void TFieldsList::ParseStore() {
  const char* data = bytes_.data();
  const auto size = static_cast<std::uint32_t>(bytes_.size());
  int occurrence = 0;
  int group = 0;
  std::uint32_t start = 0;
  std::uint32_t equals = kNone;
  // Sixteen bytes at a time: the separators and '=' signs of a block in the order they stand.
  // The zeros after the text hold neither.
  const __m128i separator = _mm_set1_epi8(kFieldSeparator);
  const __m128i equalsSign = _mm_set1_epi8('=');
  for (std::uint32_t base = 0; base < size; base += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + base));
    const auto separators = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, separator)));
    const auto signs = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, equalsSign)));
    for (std::uint32_t marks = separators | signs; marks != 0; marks &= marks - 1) {
      const int bit = std::countr_zero(marks);
      const std::uint32_t at = base + static_cast<std::uint32_t>(bit);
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
  // Trimming first leaves the same value: what it drops is blanks and control bytes at the ends.
  const std::string_view trimmed = TrimView(value);
  const bool filter = removesInnerControlBytes_ && HasControlByte(trimmed);
  if (trimmed.empty()) return;
  const std::uint32_t key = TagKey(tag);
  const Place place = Find(tag, key);
  const bool newTag = place.index == entries_.size();
  // Stored as the wire has it, "Tag=Value<0x01>" (the tag only with its first value), so that a
  // plain field is written out in one piece.
  const auto first = static_cast<std::uint32_t>(bytes_.size());
  const std::size_t tagBytes = newTag ? tag.size() + 1 : 0;
  char* out = bytes_.Extend(tagBytes + trimmed.size() + 1);
  if (newTag) {
    if (!tag.empty()) std::memcpy(out, tag.data(), tag.size());
    out[tag.size()] = '=';
  }
  const auto valueStart = static_cast<std::uint32_t>(first + tagBytes);
  std::memcpy(out + tagBytes, trimmed.data(), trimmed.size());
  Slice clean{valueStart, static_cast<std::uint32_t>(trimmed.size())};
  if (filter) {
    clean = CleanInPlace(valueStart, valueStart + clean.length);
    if (clean.length == 0) {
      bytes_.Truncate(first);
      return;
    }
    bytes_.Truncate(clean.offset + clean.length + 1);
  }
  bytes_[clean.offset + clean.length] = kFieldSeparator;
  AddValue(place, Slice{first, static_cast<std::uint32_t>(tag.size())}, key, clean, replace, groupNo,
           occurrence);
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
