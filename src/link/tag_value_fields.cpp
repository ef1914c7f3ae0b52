#include "link/tag_value_fields.h"

#include <algorithm>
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

// The tag's first three bytes folded to upper case, its length (up to 255) in the top byte.
// Tags of up to three bytes that share a key are the same tag; longer ones are compared whole.
std::uint32_t TagKey(std::string_view tag) {
  auto key = static_cast<std::uint32_t>(std::min<std::size_t>(tag.size(), 0xFF)) << 24;
  const std::size_t packed = std::min<std::size_t>(tag.size(), 3);
  for (std::size_t i = 0; i < packed; ++i) {
    key |= static_cast<std::uint32_t>(static_cast<unsigned char>(Folded(tag[i]))) << (8 * i);
  }
  return key;
}

std::uint32_t Mixed(std::uint32_t key) {
  key *= 0x9E3779B1u;
  return key ^ (key >> 15);
}

constexpr std::int32_t kMaxOccurrence = 256;
constexpr std::size_t kFirstSlots = 64;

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
    : removesInnerControlBytes_(removesInnerControlBytes) {
  Rehash(kFirstSlots);
}

void TFieldsList::Clear() {
  bytes_.clear();
  entries_.clear();
  keys_.clear();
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

  const char* data = bytes_.data();
  const auto size = static_cast<std::uint32_t>(bytes_.size());
  int occurrence = 0;
  int group = 0;
  for (std::uint32_t start = 0; start < size;) {
    const void* separator = std::memchr(data + start, kFieldSeparator, size - start);
    if (separator == nullptr) break;
    const auto cut = static_cast<std::uint32_t>(static_cast<const char*>(separator) - data);
    const void* equals = std::memchr(data + start, '=', cut - start);
    if (equals != nullptr) {
      const auto at = static_cast<std::uint32_t>(static_cast<const char*>(equals) - data);
      const std::string_view tag(data + start, at - start);
      if (tag == kGroupStartTag) {
        const std::string_view value(data + at + 1, cut - at - 1);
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
      } else if (tag != kGroupEndTag) {
        const Slice value = CleanInPlace(at + 1, cut);
        // No element past 255 can be read, and padding up to a forged occurrence would be
        // unbounded.
        if (value.length != 0 && occurrence <= kMaxOccurrence) {
          const std::uint32_t key = TagKey(tag);
          AddValue(Find(tag, key), Slice{start, at - start}, key, value, false, -1, occurrence);
        }
      }
    }
    start = cut + 1;
  }
}

TFieldsList::Slice TFieldsList::CleanInPlace(std::uint32_t first, std::uint32_t last) {
  char* bytes = bytes_.data();
  if (removesInnerControlBytes_) {
    // Control bytes go first, so the blanks they hid are trimmed and the value reads back as
    // sent.
    std::uint32_t kept = first;
    for (std::uint32_t i = first; i < last; ++i) {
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
  const std::size_t index = Find(tag, key);
  Slice tagSlice;
  if (index == entries_.size()) {
    tagSlice = Slice{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(tag.size())};
    if (!tag.empty()) std::memcpy(bytes_.Extend(tag.size()), tag.data(), tag.size());
  }
  AddValue(index, tagSlice, key, clean, replace, groupNo, occurrence);
}

void TFieldsList::AddValue(std::size_t index, Slice tag, std::uint32_t key, Slice value, bool replace,
                           std::int32_t groupNo, std::int32_t occurrence) {
  const std::uint32_t wanted = occurrence > 1 ? static_cast<std::uint32_t>(occurrence) : 1;
  const auto at = static_cast<std::uint32_t>(values_.size());
  if (index == entries_.size()) {
    IndexEntry(key, index);
    values_.push_back(Value{value, wanted - 1, kNone});
    entries_.push_back(TagEntry{tag, groupNo, wanted, at, at});
    keys_.push_back(key);
    return;
  }
  // An entry always holds at least one stored value.
  TagEntry& entry = entries_[index];
  entry.groupNo = groupNo;
  if (replace) {
    if (values_[entry.first].element == 0) {
      values_[entry.first].text = value;
    } else {
      // Element 0 was padding: the value goes in front of the chain.
      values_.push_back(Value{value, 0, entry.first});
      entry.first = at;
    }
    return;
  }
  const std::uint32_t element = std::max(entry.size, wanted - 1);
  values_.push_back(Value{value, element, kNone});
  values_[entry.last].next = at;
  entry.last = at;
  entry.size = element + 1;
}

void TFieldsList::IndexEntry(std::uint32_t key, std::size_t index) {
  if ((index + 1) * 2 > slots_.size()) Rehash(std::max(kFirstSlots, slots_.size() * 2));
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = Mixed(key) & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = static_cast<std::uint32_t>(index + 1);
}

void TFieldsList::Rehash(std::size_t slots) {
  slots_.clear();
  std::memset(slots_.Extend(slots), 0, slots * sizeof(std::uint32_t));
  for (std::size_t i = 0; i < entries_.size(); ++i) IndexEntry(keys_[i], i);
}

std::size_t TFieldsList::Find(std::string_view tag, std::uint32_t key) const {
  if (slots_.empty()) return entries_.size();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = Mixed(key) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == 0) return entries_.size();
    const std::size_t index = held - 1;
    if (keys_[index] == key && (tag.size() <= 3 || SameTag(View(entries_[index].tag), tag))) {
      return index;
    }
  }
}

const TFieldsList::Value* TFieldsList::ValueOf(const TagEntry& entry, std::uint32_t element) const {
  for (std::uint32_t at = entry.first; at != kNone; at = values_[at].next) {
    const Value& value = values_[at];
    if (value.element == element) return &value;
    if (value.element > element) break;
  }
  return nullptr;
}

std::string TFieldsList::GetFieldValue(std::string_view tag, int index) const {
  return std::string(FieldView(tag, index));
}

std::string_view TFieldsList::FieldView(std::string_view tag, int index) const {
  if (index < 0 || index > 255) return {};
  const std::size_t at = Find(tag, TagKey(tag));
  if (at == entries_.size()) return {};
  const TagEntry& entry = entries_[at];
  if (static_cast<std::uint32_t>(index) >= entry.size) return {};
  const Value* value = ValueOf(entry, static_cast<std::uint32_t>(index));
  return value == nullptr ? std::string_view() : View(value->text);
}

int TFieldsList::FieldCount(std::string_view tag) const {
  const std::size_t at = Find(tag, TagKey(tag));
  return at == entries_.size() ? 0 : static_cast<int>(entries_[at].size);
}

int TFieldsList::FieldCountAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return 0;
  return static_cast<int>(entries_[static_cast<std::size_t>(index)].size);
}

TFieldsList::Entry TFieldsList::At(std::size_t index) const {
  if (index >= entries_.size()) return {};
  return Entry{View(entries_[index].tag), entries_[index].groupNo};
}

std::string_view TFieldsList::ValueAt(std::size_t index, std::size_t element) const {
  if (index >= entries_.size() || element >= entries_[index].size) return {};
  const Value* value = ValueOf(entries_[index], static_cast<std::uint32_t>(element));
  return value == nullptr ? std::string_view() : View(value->text);
}

}  // namespace razadur
