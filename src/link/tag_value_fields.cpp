#include "link/tag_value_fields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "base/number_text.h"
#include "base/trace.h"
#include "link/tag_value_scan.h"
#include "model/model_context.h"

namespace razadur {
namespace {

static_assert(std::endian::native == std::endian::little, "packed tags read the low byte first");

constexpr char Folded(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Equal bytes need no folding, which most tags found have.
bool SameTag(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && Folded(a[i]) != Folded(b[i])) return false;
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

// For a tag of each length below sixteen, the bytes that its key keeps (bit 5 cleared) and the
// length in the key's top byte. Static, so that it is not written to the stack for each tag.
struct TKeyOfLength {
  std::uint32_t kept;
  std::uint32_t length;
};
constexpr std::array<TKeyOfLength, 16> KeysOfLength() {
  std::array<TKeyOfLength, 16> keys{};
  for (std::uint32_t length = 0; length < keys.size(); ++length) {
    keys[length] = {0xDFDFDFu >> (8 * (3 - std::min(length, 3u))), length << 24};
  }
  return keys;
}
constexpr std::array<TKeyOfLength, 16> kKeyOfLength = KeysOfLength();

// TagKey of the `length` bytes at `tag`, of which four may be read: the first three bytes in
// one load, folded all at once.
std::uint32_t StoredTagKey(const char* tag, std::uint32_t length) {
  return (Load<std::uint32_t>(tag) & kKeyOfLength[std::min(length, 15u)].kept) | std::min(length, 0xFFu) << 24;
}

// The same for a tag shorter than sixteen bytes.
std::uint32_t ShortTagKey(const char* tag, std::uint32_t length) {
  return (Load<std::uint32_t>(tag) & kKeyOfLength[length].kept) | kKeyOfLength[length].length;
}

// A 64-bit product of the key, in whose top half every bit of the key has a part.
constexpr std::uint64_t Mixed(std::uint32_t key) { return key * 0x9E3779B97F4A7C15ULL; }
// The same in 32 bits, enough for the small index and one instruction cheaper.
constexpr std::uint32_t Mixed32(std::uint32_t key) { return key * 0x9E3779B1u; }

// The scan reads the store a block at a time; it keeps a block of zeros after the text.
constexpr std::size_t kScanPadding = kScanBlock;

constexpr std::int32_t kMaxOccurrence = 256;
// Up to this many entries the small index finds the keys; past it a hash table finds them.
constexpr std::size_t kLinearEntries = 64;
// The table is kept no more than a quarter full, so that few tags of a message share a slot.
constexpr std::size_t kSlotsPerEntry = 4;
// The first table is built a little past a quarter full, so it has room to grow into.
constexpr std::size_t kFirstSlots = 2 * kSlotsPerEntry * kLinearEntries;
// A field that adds an entry holds its '=', a value byte and its separator, so a block of the
// scan ends at most this many of them: one begun in an earlier block and 21 of three bytes.
constexpr std::size_t kEntriesPerBlock = 1 + (kScanBlock - 1) / 3;

// The slot of the small index where a key's probe starts: the top byte of its product.
constexpr std::uint32_t HomeSlot(std::uint32_t key) { return Mixed32(key) >> 24; }
static_assert(HomeSlot(kGroupStartKey) != HomeSlot(kGroupEndKey), "each marker has a slot of its own");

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

TFieldsList::TagIndex::TagIndex() { Reset(); }

TFieldsList::TagIndex::TagIndex(TagIndex&& other) noexcept {
  std::memcpy(slots, other.slots, sizeof slots);
  other.Reset();
}

TFieldsList::TagIndex& TFieldsList::TagIndex::operator=(TagIndex&& other) noexcept {
  if (this != &other) {
    std::memcpy(slots, other.slots, sizeof slots);
    other.Reset();
  }
  return *this;
}

void TFieldsList::TagIndex::Reset() {
  static_assert(kIndexSlots == 256, "a slot is the top byte of a key's product");
#if defined(__SSE2__)
  // Sixteen bytes a store, written out: a loop the compiler makes one string store, whose
  // start-up costs more than the stores.
  static_assert(kIndexSlots % 16 == 0);
  [this]<std::size_t... at>(std::index_sequence<at...>) {
    (_mm_storeu_si128(reinterpret_cast<__m128i*>(slots + 16 * at), _mm_setzero_si128()), ...);
  }
  (std::make_index_sequence<kIndexSlots / 16>());
#else
  std::memset(slots, 0, sizeof slots);
#endif
  slots[HomeSlot(kGroupStartKey)] = kMarkerSlot;
  slots[HomeSlot(kGroupEndKey)] = kMarkerSlot;
}

void TFieldsList::Clear() {
  // Only an entry is indexed, so a list without entries holds the empty index.
  if (!entries_.empty()) index_.Reset();
  bytes_.clear();
  keys_.clear();
  entries_.clear();
  extras_.clear();
  values_.clear();
  slots_.clear();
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

[[gnu::always_inline]] inline std::size_t TFieldsList::Find(std::string_view tag, std::uint32_t key) const {
  // Most absent tags find their slot free, or taken by another key and the next one free. A
  // list with a hash table has every slot taken.
  const std::uint32_t slot = HomeSlot(key);
  const std::uint8_t held = index_.slots[slot];
  if (held == 0 || (held != kMarkerSlot && keys_[held - 1u] != key && index_.slots[(slot + 1) % kIndexSlots] == 0)) {
    return entries_.size();
  }
  // Most tags found are in their home slot, written as they are asked for.
  if (held != kMarkerSlot && slots_.empty() && keys_[held - 1u] == key) {
    const std::string_view found = View(entries_[held - 1u].tag);
    if (found.size() == tag.size() && std::equal(found.begin(), found.end(), tag.begin())) return held - 1u;
  }
  return FindHeld(tag, key);
}

std::size_t TFieldsList::FindHeld(std::string_view tag, std::uint32_t key) const {
  const std::size_t count = entries_.size();
  const auto same = [&](std::size_t index) {
    return keys_[index] == key && SameTag(View(entries_[index].tag), tag);
  };
  if (!slots_.empty()) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = (Mixed(key) >> 32) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t held = slots_[slot];
      if (held == 0) return count;
      if (same(held - 1)) return held - 1;
    }
  }
  for (std::size_t slot = HomeSlot(key);; slot = (slot + 1) % kIndexSlots) {
    const std::uint8_t held = index_.slots[slot];
    if (held == 0) return count;
    if (held != kMarkerSlot && same(held - 1u)) return held - 1u;
  }
}

std::uint32_t TFieldsList::FreeSlot(std::uint32_t slot, std::uint32_t key, const std::uint32_t* keys) const {
  for (;; slot = (slot + 1) % kIndexSlots) {
    const std::uint8_t held = index_.slots[slot];
    if (held == 0) return slot;
    if (held == kMarkerSlot || keys[held - 1u] == key) return kIndexSlots;
  }
}

[[gnu::always_inline]] inline void TFieldsList::WriteEntry(TagEntry* entry, Slice tag, Slice value) {
  // Two words, which the compiler does not build up lane by lane in a vector and store through
  // the stack.
  const std::uint64_t words[2] = {tag.offset | std::uint64_t{tag.length} << 32,
                                  value.offset | std::uint64_t{value.length} << 32};
  static_assert(sizeof words == sizeof(TagEntry));
  std::memcpy(static_cast<void*>(entry), words, sizeof words);
}

// Each field is parsed as its separator's bit is taken from the block's mask. Fields that
// become new entries of one plain value run straight through; every other field (one without
// '=' in its first sixteen bytes, group markers, values to trim or clean, a tag whose key is
// held already) takes the path of any added value, and the rest of the text too once the list
// is no longer all plain or holds more keys than its index takes.
void TFieldsList::ParseStore() {
  // The fields go in as parsed, with the text's markers and skipped fields between them.
  wholeWire_ = false;
  const char* data = bytes_.data();
  GroupState groups;
  // The straight path keeps to a received list of plain entries that has no hash table, which
  // it would not fill.
  const auto straight = [&] {
    return !removesInnerControlBytes_ && groups.occurrence <= 1 && extras_.empty() && slots_.empty();
  };
  const std::uint64_t separators = ScanBlock(data).separators;
  if (!straight()) {
    ParseRest(0, separators, 0, groups);
    return;
  }
  // Room for every entry the straight path adds, by either path, so that the arrays stay put.
  static_assert(kHeldEntries >= kLinearEntries + kEntriesPerBlock);
  keys_.Reserve(kHeldEntries);
  entries_.Reserve(kHeldEntries);
  PlainRun run{0, separators, 0, false};
  for (;;) {
    const std::size_t held = entries_.size();
    const std::size_t count = held + TakePlainFields(run, keys_.data() + held, entries_.data() + held);
    keys_.ResizeForOverwrite(count);
    entries_.ResizeForOverwrite(count);
    if (!run.atOtherField) break;
    const auto start = static_cast<std::uint32_t>(run.start);
    const std::uint32_t end = static_cast<std::uint32_t>(run.base) + static_cast<std::uint32_t>(std::countr_zero(run.separators));
    if (!ParseField(start, end, groups)) return;
    run.separators &= run.separators - 1;
    run.start = end + 1;
    if (!straight()) break;
  }
  if (run.base < bytes_.size()) {
    ParseRest(run.base, run.separators, static_cast<std::uint32_t>(run.start), groups);
  }
}

std::size_t TFieldsList::TakePlainFields(PlainRun& run, std::uint32_t* __restrict keys, TagEntry* __restrict entries) {
  const char* const data = bytes_.data();
  const std::size_t held = entries_.size();
  // Positions are held in full words, as the loads address bytes by them.
  std::size_t base = run.base;
  std::uint64_t separators = run.separators;
  std::size_t start = run.start;
  std::uint32_t* nextKey = keys;
  TagEntry* nextEntry = entries;
  // The index's number of the last entry.
  auto number = static_cast<std::uint32_t>(held);
  for (;;) {
    for (; separators != 0; separators &= separators - 1) {
      const std::size_t end = base + static_cast<unsigned>(std::countr_zero(separators));
      const std::size_t tagLength = static_cast<unsigned>(std::countr_zero(EqualsSignsIn16(data + start) | 0x10000u));
      const std::size_t equals = start + tagLength;
      // An empty value has the separator after its '=', which the check of its first byte takes.
      if (equals >= end || tagLength >= 16 || IsBlankOrControl(data[equals + 1]) || IsBlankOrControl(data[end - 1])) {
        break;
      }
      const std::uint32_t key = ShortTagKey(data + start, static_cast<std::uint32_t>(tagLength));
      // A key held already, or one of the markers', which are in the index from the start,
      // ends the run; other keys met on the way are stepped past.
      std::uint32_t slot = HomeSlot(key);
      if (index_.slots[slot] != 0) [[unlikely]] {
        slot = FreeSlot(slot, key, keys - held);
        if (slot == kIndexSlots) break;
      }
      index_.slots[slot] = static_cast<std::uint8_t>(++number);
      *nextKey++ = key;
      // Four words, which take fewer steps than two built of them.
      const std::uint32_t words[4] = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(tagLength),
                                      static_cast<std::uint32_t>(equals + 1), static_cast<std::uint32_t>(end - equals - 1)};
      static_assert(sizeof words == sizeof(TagEntry));
      std::memcpy(static_cast<void*>(nextEntry++), words, sizeof words);
      start = end + 1;
    }
    if (separators != 0) {
      run = PlainRun{base, separators, start, true};
      return static_cast<std::size_t>(nextKey - keys);
    }
    base += kScanBlock;
    if (base >= bytes_.size()) break;
    separators = ScanBlock(data + base).separators;
    if (held + static_cast<std::size_t>(nextKey - keys) > kLinearEntries) break;
  }
  run = PlainRun{base, separators, start, false};
  return static_cast<std::size_t>(nextKey - keys);
}

void TFieldsList::ParseRest(std::size_t base, std::uint64_t separators, std::uint32_t start, GroupState groups) {
  const char* data = bytes_.data();
  for (;;) {
    for (; separators != 0; separators &= separators - 1) {
      const std::uint32_t end = static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(std::countr_zero(separators));
      if (!ParseField(start, end, groups)) return;
      start = end + 1;
    }
    base += kScanBlock;
    if (base >= bytes_.size()) return;
    separators = ScanBlock(data + base).separators;
  }
}

[[gnu::noinline]] bool TFieldsList::ParseField(std::uint32_t start, std::uint32_t end, GroupState& groups) {
  const char* data = bytes_.data();
  const std::uint32_t equals = FirstEquals(data, start, end);
  // A field without '=' is skipped.
  if (equals == kNoSign) return true;
  const Slice tag{start, equals - start};
  const std::uint32_t key = StoredTagKey(data + start, tag.length);
  if (key == kGroupStartKey || key == kGroupEndKey) {
    const std::string_view text = View(tag);
    if (text == kGroupStartTag) {
      const auto next = NextGroups(std::string_view(data + equals + 1, end - equals - 1), groups);
      if (!next) return false;
      groups = *next;
      return true;
    }
    if (text == kGroupEndTag) return true;
  }
  Slice value{equals + 1, end - equals - 1};
  // The '=' before an empty value and the separator after it stand in for its ends.
  if (removesInnerControlBytes_ || IsBlankOrControl(data[equals + 1]) || IsBlankOrControl(data[end - 1])) {
    value = CleanInPlace(equals + 1, end);
  }
  // No element past 255 can be read, and padding up to a forged occurrence would be unbounded.
  if (value.length == 0 || groups.occurrence > kMaxOccurrence) return true;
  AddValue(Find(View(tag), key), tag, key, value, false, -1, groups.occurrence);
  return true;
}

std::optional<TFieldsList::GroupState> TFieldsList::NextGroups(std::string_view number, GroupState state) {
  const auto group = TextToInt(number);
  if (!group) {
    // The fields parsed so far stay, and the message is processed with them.
    RecordBadGroupNumber(number);
    return std::nullopt;
  }
  if (*group == state.group) return GroupState{state.group, state.occurrence + 1};
  return GroupState{*group, 1};
}

TFieldsList::Slice TFieldsList::CleanInPlace(std::uint32_t first, std::uint32_t last) {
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
  if (bytes_.Holds(tag.Text().data()) || bytes_.Holds(value.data())) [[unlikely]] {
    AddFieldCopied(tag.Text(), value, replace, groupNo, occurrence);
    return;
  }
  // Trimming first leaves the same value: what it drops is blanks and control bytes at the ends.
  const std::string_view trimmed = NeedsTrim(value) ? TrimView(value) : value;
  if (trimmed.empty()) return;
  const std::size_t index = Find(tag.Text(), tag.Key());
  if (index == entries_.size() && occurrence <= 1 && !(removesInnerControlBytes_ && HasControlByte(trimmed))) {
    AppendPlainField(tag, trimmed, groupNo);
  } else {
    StoreField(index, tag, trimmed, replace, groupNo, occurrence);
  }
}

[[gnu::noinline]] void TFieldsList::AddFieldCopied(std::string_view tag, std::string_view value, bool replace,
                                                   std::int32_t groupNo, std::int32_t occurrence) {
  // A view into this list would move as the store grows.
  const std::string ownTag(tag);
  const std::string ownValue(value);
  AddField(ownTag, ownValue, replace, groupNo, occurrence);
}

[[gnu::always_inline]] inline void TFieldsList::AppendPlainField(TFieldTag tag, std::string_view value,
                                                                 std::int32_t groupNo) {
  const auto first = static_cast<std::uint32_t>(bytes_.size());
  const auto tagLength = static_cast<std::uint32_t>(tag.Text().size());
  const auto valueLength = static_cast<std::uint32_t>(value.size());
  char* out = bytes_.Extend(tagLength + valueLength + 2);
  CopyBytes(out, tag.Text());
  out[tagLength] = '=';
  CopyBytes(out + tagLength + 1, value);
  out[tagLength + 1 + valueLength] = kFieldSeparator;
  AppendEntry(tag.Key(), Slice{first, tagLength}, Slice{first + tagLength + 1, valueLength}, groupNo, 1);
}

[[gnu::noinline]] void TFieldsList::StoreField(std::size_t index, TFieldTag tag, std::string_view value, bool replace,
                                               std::int32_t groupNo, std::int32_t occurrence) {
  const bool newTag = index == entries_.size();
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
  AddValue(index, Slice{first, static_cast<std::uint32_t>(tag.Text().size())}, tag.Key(), clean, replace, groupNo,
           occurrence);
}

[[gnu::always_inline]] inline void TFieldsList::Index(std::size_t index, std::uint32_t key) {
  std::uint32_t slot = HomeSlot(key);
  while (index_.slots[slot] != 0) slot = (slot + 1) % kIndexSlots;
  index_.slots[slot] = static_cast<std::uint8_t>(index + 1);
}

[[gnu::always_inline]] inline void TFieldsList::AppendEntry(std::uint32_t key, Slice tag, Slice value,
                                                            std::int32_t groupNo, std::int32_t occurrence) {
  // Elements before the occurrence's are padding.
  const std::uint32_t size = occurrence > 1 ? static_cast<std::uint32_t>(occurrence) : 1;
  const std::size_t index = entries_.size();
  if (groupNo != -1 || size > 1 || !extras_.empty()) [[unlikely]] {
    if (extras_.size() < index) NeedExtras();
    extras_.push_back(EntryExtra{groupNo, size, size - 1, kNone, kNone});
  }
  keys_.push_back(key);
  WriteEntry(entries_.Extend(1), tag, value);
  if (index >= kLinearEntries) [[unlikely]] {
    Hash(index);
  } else {
    Index(index, key);
  }
}

[[gnu::noinline]] void TFieldsList::NeedExtras() {
  for (std::size_t i = extras_.size(); i < entries_.size(); ++i) extras_.push_back(EntryExtra{-1, 1, 0, kNone, kNone});
}

void TFieldsList::AddValue(std::size_t index, Slice tag, std::uint32_t key, Slice value, bool replace,
                           std::int32_t groupNo, std::int32_t occurrence) {
  if (index == entries_.size()) {
    AppendEntry(key, tag, value, groupNo, occurrence);
    return;
  }
  // A second value, or one that replaces the first, is not where the wire text has it.
  wholeWire_ = false;
  if (replace && groupNo == -1 && extras_.empty()) {
    entries_[index].value = value;
    return;
  }
  if (extras_.empty()) NeedExtras();
  EntryExtra& extra = extras_[index];
  extra.groupNo = groupNo;
  const auto at = static_cast<std::uint32_t>(values_.size());
  if (replace) {
    if (extra.element != 0) {
      // Element 0 was padding: the first stored value moves to the front of the later ones.
      values_.push_back(Value{entries_[index].value, extra.element, extra.more});
      if (extra.more == kNone) extra.last = at;
      extra.more = at;
      extra.element = 0;
    }
    entries_[index].value = value;
    return;
  }
  const std::uint32_t wanted = occurrence > 1 ? static_cast<std::uint32_t>(occurrence) : 1;
  const std::uint32_t element = std::max(extra.size, wanted - 1);
  values_.push_back(Value{value, element, kNone});
  if (extra.more == kNone) {
    extra.more = at;
  } else {
    values_[extra.last].next = at;
  }
  extra.last = at;
  extra.size = element + 1;
}

void TFieldsList::Hash(std::size_t index) {
  if ((index + 1) * kSlotsPerEntry > slots_.size()) {
    std::size_t slots = kFirstSlots;
    while (slots < (index + 1) * kSlotsPerEntry * 2) slots *= 2;
    if (slots_.empty()) std::memset(index_.slots, kMarkerSlot, sizeof index_.slots);
    slots_.assign(slots, 0);
    for (std::size_t i = 0; i < index; ++i) Hash(i);
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = (Mixed(keys_[index]) >> 32) & mask;
  while (slots_[slot] != 0) slot = (slot + 1) & mask;
  slots_[slot] = static_cast<std::uint32_t>(index + 1);
}

std::string TFieldsList::GetFieldValue(TFieldTag tag, int index) const {
  return std::string(FieldView(tag, index));
}

std::string_view TFieldsList::FieldView(TFieldTag tag, int index) const {
  if (index < 0 || index > 255) return {};
  return ValueAt(Find(tag.Text(), tag.Key()), static_cast<std::size_t>(index));
}

int TFieldsList::FieldCount(TFieldTag tag) const {
  return FieldCountAt(static_cast<int>(Find(tag.Text(), tag.Key())));
}

}  // namespace razadur
