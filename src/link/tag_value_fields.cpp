#include "link/tag_value_fields.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "base/number_text.h"
#include "base/trace.h"
#include "link/tag_value_scan.h"
#include "model/model_context.h"

namespace razadur {
namespace {

static_assert(std::endian::native == std::endian::little, "packed tags read the low byte first");

constexpr char Folded(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

bool SameTag(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Folded(a[i]) != Folded(b[i])) return false;
  }
  return true;
}

constexpr std::uint32_t kGroupStartKey = TagKey(kGroupStartTag);
constexpr std::uint32_t kGroupEndKey = TagKey(kGroupEndTag);

template <class T>
T Load(const char* bytes) {
  T word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// TagKey of the `length` bytes at `tag`, of which four may be read: the first three bytes in
// one load, folded all at once.
std::uint32_t StoredTagKey(const char* tag, std::uint32_t length) {
  // Static, so that it is not written to the stack for each tag.
  static constexpr std::uint32_t kKept[4] = {0, 0xDF, 0xDFDF, 0xDFDFDF};
  return (Load<std::uint32_t>(tag) & kKept[std::min(length, 3u)]) | std::min(length, 0xFFu) << 24;
}

// The top half of a 64-bit product, in which every bit of the key has a part.
std::uint64_t Mixed(std::uint32_t key) { return (key * 0x9E3779B97F4A7C15ULL) >> 32; }

// The scan reads the store a block at a time; it keeps a block of zeros after the text.
constexpr std::size_t kScanPadding = kScanBlock;

constexpr std::int32_t kMaxOccurrence = 256;
// The table is kept no more than a quarter full, so that few tags of a message share a slot.
constexpr std::size_t kFirstSlots = 128;
constexpr std::size_t kSlotsPerEntry = 4;

bool IsControlByte(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 0x20 || byte == 0x7F;
}

// True when one of the eight bytes is below blank (it borrows into its top bit) or DEL.
bool HasControlByteIn(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kTops = 0x8080808080808080ULL;
  const std::uint64_t del = word ^ (kOnes * 0x7F);
  return (((word - kOnes * 0x20) | (del - kOnes)) & ~word & kTops) != 0;
}

// Eight bytes at a time; a short text is read as words that overlap, or byte by byte into a
// word of letters, so no byte outside it is read.
[[gnu::always_inline]] inline bool HasControlByte(std::string_view text) {
  const char* bytes = text.data();
  const std::size_t size = text.size();
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      if (HasControlByteIn(Load<std::uint64_t>(bytes + i))) return true;
    }
    return HasControlByteIn(Load<std::uint64_t>(bytes + size - 8));
  }
  if (size >= 4) {
    return HasControlByteIn(Load<std::uint32_t>(bytes) |
                            static_cast<std::uint64_t>(Load<std::uint32_t>(bytes + size - 4)) << 32);
  }
  if (size == 0) return false;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])); };
  constexpr std::uint64_t kLetters = 0x4141414141414141ULL & ~0xFFFFFFULL;
  return HasControlByteIn(kLetters | byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16);
}

// Copies a short run without a call: tags and most values are a few bytes long.
[[gnu::always_inline]] inline void CopyBytes(char* out, std::string_view bytes) {
  const char* in = bytes.data();
  const std::size_t size = bytes.size();
  if (size > 16) {
    std::memcpy(out, in, size);
  } else if (size >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + size - 8, in + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + size - 4, in + size - 4, 4);
  } else if (size > 0) {
    out[0] = in[0];
    out[size / 2] = in[size / 2];
    out[size - 1] = in[size - 1];
  }
}

// What a trim drops.
bool IsBlankOrControl(char ch) { return static_cast<unsigned char>(ch) <= ' '; }

// True unless the value is already trimmed: it is empty or starts or ends with a blank or a
// control byte.
bool NeedsTrim(std::string_view value) {
  return value.empty() || IsBlankOrControl(value.front()) || IsBlankOrControl(value.back());
}

constexpr std::uint32_t kNoSign = 0xFFFFFFFF;

// The position of the first '=' in data[start, end), kNoSign when there is none; sixteen bytes
// from `start` may be read.
std::uint32_t FirstEquals(const char* data, std::uint32_t start, std::uint32_t end) {
  const std::uint32_t signs = EqualsSignsIn16(data + start);
  if (signs != 0) [[likely]] {
    const std::uint32_t at = start + static_cast<std::uint32_t>(std::countr_zero(signs));
    return at < end ? at : kNoSign;
  }
  // A tag of sixteen bytes or more.
  const void* sign = end - start > 16 ? std::memchr(data + start + 16, '=', end - start - 16) : nullptr;
  return sign == nullptr ? kNoSign : static_cast<std::uint32_t>(static_cast<const char*>(sign) - data);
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
  wholeWire_ = true;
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

void TFieldsList::ReserveFor(std::size_t fields) {
  entries_.Reserve(fields);
  std::size_t slots = kFirstSlots;
  while (slots < fields * kSlotsPerEntry) slots *= 2;
  Rehash(slots);
}

void TFieldsList::ParseStore() {
  // The fields go in as parsed, with the text's markers and skipped fields between them.
  wholeWire_ = false;
  // Each field ends at a separator, so there are no more entries than separators.
  const std::size_t separators = SeparatorCount(bytes_.data(), bytes_.size());
  ReserveFor(separators);
  const ParseRun run{bytes_.data(), entries_.Extend(separators), slots_.data(), slots_.size() - 1, 0, {}, removesInnerControlBytes_};
  entries_.Truncate(AddFields(run, bytes_.size()));
}

std::uint32_t TFieldsList::AddFields(ParseRun run, std::size_t size) {
  // Each field is parsed as its separator's bit is taken from the block's mask.
  std::uint32_t start = 0;
  for (std::size_t base = 0; base < size; base += kScanBlock) {
    for (std::uint64_t separators = ScanBlock(run.data + base).separators; separators != 0; separators &= separators - 1) {
      const std::uint32_t end = static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(std::countr_zero(separators));
      if (!ParseField(run, start, end)) return run.count;
      start = end + 1;
    }
  }
  return run.count;
}

// The rare cases (a field without '=', group markers, values to trim or clean, tags that share
// a slot) leave the loop, so that the ordinary field runs straight through.
[[gnu::always_inline]] inline bool TFieldsList::ParseField(ParseRun& run, std::uint32_t start, std::uint32_t end) {
  const std::uint32_t equals = FirstEquals(run.data, start, end);
  // A field without '=' is skipped.
  if (equals == kNoSign) [[unlikely]] {
    return true;
  }
  const Slice tag{start, equals - start};
  const std::uint32_t key = StoredTagKey(run.data + start, tag.length);
  if (key == kGroupStartKey || key == kGroupEndKey) [[unlikely]] {
    const std::string_view text(run.data + start, tag.length);
    if (text == kGroupStartTag) {
      const auto groups = NextGroups(std::string_view(run.data + equals + 1, end - equals - 1), run.groups);
      if (!groups) return false;
      run.groups = *groups;
      return true;
    }
    if (text == kGroupEndTag) return true;
  }
  Slice value{equals + 1, end - equals - 1};
  // The '=' before an empty value and the separator after it stand in for its ends.
  if (run.cleansValues || IsBlankOrControl(run.data[equals + 1]) || IsBlankOrControl(run.data[end - 1])) [[unlikely]] {
    value = CleanInPlace(equals + 1, end);
  }
  // No element past 255 can be read, and padding up to a forged occurrence would be unbounded.
  if (value.length == 0 || run.groups.occurrence > kMaxOccurrence) [[unlikely]] {
    return true;
  }
  // A new tag probes past the slots of other keys here; one whose key came before leaves.
  std::size_t slot = Mixed(key) & run.mask;
  for (std::uint32_t held = run.slots[slot]; held != 0; held = run.slots[slot]) {
    if (run.entries[held - 1].key == key) [[unlikely]] {
      run.count = AddSharingSlot(run, tag, key, value);
      return true;
    }
    slot = (slot + 1) & run.mask;
  }
  AppendParsedEntry(run, slot, tag, key, value);
  return true;
}

[[gnu::noinline]] std::optional<TFieldsList::GroupState> TFieldsList::NextGroups(std::string_view number,
                                                                                 GroupState state) {
  const auto group = TextToInt(number);
  if (!group) {
    // The fields parsed so far stay, and the message is processed with them.
    RecordBadGroupNumber(number);
    return std::nullopt;
  }
  if (*group == state.group) return GroupState{state.group, state.occurrence + 1};
  return GroupState{*group, 1};
}

[[gnu::always_inline]] inline void TFieldsList::AppendParsedEntry(ParseRun& run, std::size_t slot, Slice tag,
                                                                  std::uint32_t key, Slice value) {
  run.slots[slot] = run.count + 1;
  SetNewEntry(run.entries[run.count++], key, tag, -1, value, run.groups.occurrence);
}

[[gnu::noinline]] std::uint32_t TFieldsList::AddSharingSlot(ParseRun run, Slice tag, std::uint32_t key, Slice value) {
  const std::string_view text(run.data + tag.offset, tag.length);
  const Place place = Probe(run.entries, run.slots, run.mask, run.data, text, key, run.count);
  if (place.index == run.count) {
    AppendParsedEntry(run, place.slot, tag, key, value);
  } else {
    AddValue(place, tag, key, value, false, -1, run.groups.occurrence);
  }
  return run.count;
}

[[gnu::noinline]] TFieldsList::Slice TFieldsList::CleanInPlace(std::uint32_t first, std::uint32_t last) {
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

void TFieldsList::AddField(TFieldTag tag, std::string_view value, bool replace, std::int32_t groupNo,
                           std::int32_t occurrence) {
  // No element past 255 can be read, and padding up to a forged occurrence would be unbounded.
  if (occurrence > kMaxOccurrence) return;
  if (bytes_.Holds(tag.Text().data()) || bytes_.Holds(value.data())) {
    // A view into this list would move as the store grows.
    const std::string ownTag(tag.Text());
    const std::string ownValue(value);
    AddField(ownTag, ownValue, replace, groupNo, occurrence);
    return;
  }
  // Trimming first leaves the same value: what it drops is blanks and control bytes at the ends.
  const std::string_view trimmed = NeedsTrim(value) ? TrimView(value) : value;
  if (trimmed.empty()) return;
  const Place place = Find(tag.Text(), tag.Key());
  if (place.index == entries_.size() && occurrence <= 1 && !(removesInnerControlBytes_ && HasControlByte(trimmed))) {
    AppendPlainField(place, tag, trimmed, groupNo);
  } else {
    StoreField(place, tag, trimmed, replace, groupNo, occurrence);
  }
}

[[gnu::always_inline]] inline void TFieldsList::AppendPlainField(Place place, TFieldTag tag, std::string_view value,
                                                                 std::int32_t groupNo) {
  place = RoomFor(place, tag.Text(), tag.Key());
  const auto first = static_cast<std::uint32_t>(bytes_.size());
  const auto tagLength = static_cast<std::uint32_t>(tag.Text().size());
  const auto valueLength = static_cast<std::uint32_t>(value.size());
  char* out = bytes_.Extend(tagLength + valueLength + 2);
  CopyBytes(out, tag.Text());
  out[tagLength] = '=';
  CopyBytes(out + tagLength + 1, value);
  out[tagLength + 1 + valueLength] = kFieldSeparator;
  slots_[place.slot] = static_cast<std::uint32_t>(entries_.size() + 1);
  SetNewEntry(*entries_.Extend(1), tag.Key(), Slice{first, tagLength}, groupNo, Slice{first + tagLength + 1, valueLength}, 1);
}

void TFieldsList::StoreField(Place place, TFieldTag tag, std::string_view value, bool replace,
                             std::int32_t groupNo, std::int32_t occurrence) {
  const bool newTag = place.index == entries_.size();
  // Stored as the wire has it, "Tag=Value<0x01>" (the tag only with its first value), so that a
  // plain field is written out in one piece.
  const auto first = static_cast<std::uint32_t>(bytes_.size());
  const std::size_t tagBytes = newTag ? tag.Text().size() + 1 : 0;
  char* out = bytes_.Extend(tagBytes + value.size() + 1);
  if (newTag) {
    CopyBytes(out, tag.Text());
    out[tag.Text().size()] = '=';
  }
  const auto valueStart = static_cast<std::uint32_t>(first + tagBytes);
  CopyBytes(out + tagBytes, value);
  Slice clean{valueStart, static_cast<std::uint32_t>(value.size())};
  if (removesInnerControlBytes_ && HasControlByte(value)) {
    clean = CleanInPlace(valueStart, valueStart + clean.length);
    if (clean.length == 0) {
      bytes_.Truncate(first);
      return;
    }
    bytes_.Truncate(clean.offset + clean.length + 1);
  }
  bytes_[clean.offset + clean.length] = kFieldSeparator;
  // A padded first element, or blanks left before the cleaned value, part the store from the
  // wire text.
  wholeWire_ = wholeWire_ && newTag && occurrence <= 1 && clean.offset == valueStart;
  AddValue(place, Slice{first, static_cast<std::uint32_t>(tag.Text().size())}, tag.Key(), clean, replace, groupNo,
           occurrence);
}

[[gnu::always_inline]] inline void TFieldsList::SetNewEntry(TagEntry& entry, std::uint32_t key, Slice tag, std::int32_t groupNo, Slice value,
                                                            std::int32_t occurrence) {
  // Elements before the occurrence's are padding.
  const std::uint32_t size = occurrence > 1 ? static_cast<std::uint32_t>(occurrence) : 1;
  entry.key = key;
  entry.groupNo = groupNo;
  entry.tag = tag;
  entry.value = value;
  entry.size = size;
  entry.element = size - 1;
  entry.more = kNone;
  entry.last = kNone;
}

[[gnu::always_inline]] inline TFieldsList::Place TFieldsList::RoomFor(Place place, std::string_view tag,
                                                                      std::uint32_t key) {
  if ((entries_.size() + 1) * kSlotsPerEntry > slots_.size()) [[unlikely]] {
    return Regrown(tag, key);
  }
  return place;
}

[[gnu::noinline]] TFieldsList::Place TFieldsList::Regrown(std::string_view tag, std::uint32_t key) {
  Rehash(std::max(kFirstSlots, slots_.size() * 2));
  return Find(tag, key);
}

void TFieldsList::AddValue(Place place, Slice tag, std::uint32_t key, Slice value, bool replace,
                           std::int32_t groupNo, std::int32_t occurrence) {
  if (place.index == entries_.size()) {
    place = RoomFor(place, View(tag), key);
    slots_[place.slot] = static_cast<std::uint32_t>(place.index + 1);
    SetNewEntry(*entries_.Extend(1), key, tag, groupNo, value, occurrence);
    return;
  }
  // A second value, or one that replaces the first, is not where the wire text has it.
  wholeWire_ = false;
  const std::uint32_t wanted = occurrence > 1 ? static_cast<std::uint32_t>(occurrence) : 1;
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

[[gnu::always_inline]] inline TFieldsList::Place TFieldsList::Probe(const TagEntry* entries, const std::uint32_t* slots,
                                                                    std::size_t mask, const char* bytes,
                                                                    std::string_view tag, std::uint32_t key,
                                                                    std::size_t absent) {
  for (std::size_t slot = Mixed(key) & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots[slot];
    if (held == 0) return Place{absent, slot};
    const TagEntry& entry = entries[held - 1];
    if (entry.key == key && SameTag(std::string_view(bytes + entry.tag.offset, entry.tag.length), tag)) {
      return Place{held - 1, slot};
    }
  }
}

[[gnu::always_inline]] inline TFieldsList::Place TFieldsList::Find(std::string_view tag, std::uint32_t key) const {
  if (slots_.empty()) return Place{entries_.size(), 0};
  return Probe(entries_.data(), slots_.data(), slots_.size() - 1, bytes_.data(), tag, key, entries_.size());
}

std::string TFieldsList::GetFieldValue(TFieldTag tag, int index) const {
  return std::string(FieldView(tag, index));
}

std::string_view TFieldsList::FieldView(TFieldTag tag, int index) const {
  if (index < 0 || index > 255) return {};
  return ValueAt(Find(tag.Text(), tag.Key()).index, static_cast<std::size_t>(index));
}

int TFieldsList::FieldCount(TFieldTag tag) const {
  return FieldCountAt(static_cast<int>(Find(tag.Text(), tag.Key()).index));
}

}  // namespace razadur
