// The tag=value field list of host messages: one entry per distinct tag, in the order in which
// each tag was first added, each holding the values of its occurrences.
//
// Wire text: Tag=Value<0x01> per field, "Msg" and the four-digit code first, repeating groups
// written once per occurrence between "<SG=n" and "EG>=n".
//
// The list keeps its bytes in one store of its own (a parsed message is copied there once, a
// built one gets each tag and cleaned value appended) and every tag and value is a slice of it.
// Tags are found through their first three bytes, packed with the length into one integer
// that ignores case: a small list finds them through an index of one byte a slot kept inside
// it, and a large list through a hash table. An entry
// holding one plain value is its tag's and value's slices alone; what a group field or a
// repeated tag needs beyond that is kept apart. An ordinary message fits the store and the
// arrays kept inside the list, so it costs no allocation at all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/inline_array.h"

namespace razadur {

inline constexpr char kFieldSeparator = '\x01';
inline constexpr std::string_view kGroupStartTag = "<SG";
inline constexpr std::string_view kGroupEndTag = "EG>";

// A tag's first three bytes, each without its bit 5, and its length (up to 255) in the top
// byte. Clearing bit 5 folds the letters to upper case in one step; it also joins a few bytes
// that are not letters (a digit with a control byte, '_' with DEL), so tags that share a key
// are compared whole, case aside.
constexpr std::uint32_t TagKey(std::string_view tag) {
  constexpr auto folded = [](char ch) -> std::uint32_t { return static_cast<unsigned char>(ch) & 0xDFu; };
  const std::size_t size = tag.size();
  std::uint32_t key = static_cast<std::uint32_t>(std::min<std::size_t>(size, 0xFF)) << 24;
  if (size > 0) key |= folded(tag[0]);
  if (size > 1) key |= folded(tag[1]) << 8;
  if (size > 2) key |= folded(tag[2]) << 16;
  return key;
}

// A tag with its key. Made from a literal, as the message builders pass them, the key is
// worked out by the compiler, so adding or finding a field does not work it out again.
// Sixteen bytes, so that it is passed in two registers.
class TFieldTag {
 public:
  template <class TText>
  requires std::is_convertible_v<const TText&, std::string_view>
  constexpr TFieldTag(const TText& text)  // NOLINT(google-explicit-constructor): a tag is its text
      : TFieldTag(std::string_view(text)) {}
  constexpr TFieldTag(std::string_view text)  // NOLINT(google-explicit-constructor)
      : text_(text.data()), length_(static_cast<std::uint32_t>(text.size())), key_(TagKey(text)) {}

  constexpr std::string_view Text() const { return std::string_view(text_, length_); }
  constexpr std::uint32_t Key() const { return key_; }

 private:
  const char* text_;
  // No tag comes near 4 GB: those of the code are literals, a parsed one lies in a frame.
  std::uint32_t length_;
  std::uint32_t key_;
};

class TFieldsList {
 public:
  // One distinct tag as the list shows it; ValueAt reads its values. The tag is a view into the
  // list, valid until the list changes.
  struct Entry {
    std::string_view Tag;
    // Group number written in the markers of an outgoing field; -1 outside a group.
    std::int32_t GroupNo = -1;
  };

  TFieldsList() : TFieldsList(false) {}
  TFieldsList(TFieldsList&&) = default;
  TFieldsList& operator=(TFieldsList&&) = default;
  TFieldsList(const TFieldsList&) = delete;
  TFieldsList& operator=(const TFieldsList&) = delete;
  virtual ~TFieldsList() = default;

  // Parses the first `length` bytes of a received message, ending early at a NUL byte.
  // Nothing past `length` is read, so a length of 0 gives an empty list.
  void SetFieldsFromBuffer(const char* buffer, std::size_t length);
  // Parses a message text into the list, replacing what it held. The list keeps a copy, so the
  // text may go away afterwards.
  void SetFields(std::string_view text);

  // Adds a value to a tag. Blanks and control characters around the value are dropped and an
  // empty value is never added. Without Replace the value is appended, at element
  // Occurrence - 1 when the tag holds fewer values than that (the gap is padded with empty
  // values), so a group occurrence that lacks the field keeps later values in their place.
  void AddField(TFieldTag tag, std::string_view value, bool replace, std::int32_t groupNo,
                std::int32_t occurrence);

  // Element `index` of the tag's values; empty when absent (tags compare without case).
  std::string GetFieldValue(TFieldTag tag, int index) const;
  // The same as a view into the list, valid until the list changes.
  std::string_view FieldView(TFieldTag tag, int index) const;
  int FieldCount(TFieldTag tag) const;
  int FieldCountAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return 0;
    return static_cast<int>(SizeOf(static_cast<std::size_t>(index)));
  }

  std::size_t Count() const { return entries_.size(); }
  // TagKey of entry `index`'s tag, which the list keeps for every entry; 0 past the end.
  std::uint32_t KeyAt(std::size_t index) const { return index < keys_.size() ? keys_[index] : 0; }
  // Entry `index`; an empty one past the end.
  Entry At(std::size_t index) const {
    if (index >= entries_.size()) return {};
    return Entry{View(entries_[index].tag), extras_.empty() ? -1 : extras_[index].groupNo};
  }
  // Element `element` of entry `index`; empty for a padded element or one past the end.
  std::string_view ValueAt(std::size_t index, std::size_t element) const {
    if (index >= entries_.size() || element >= SizeOf(index)) return {};
    return ValueOf(index, static_cast<std::uint32_t>(element));
  }
  // Entry `index` with its first value as the wire text "Tag=Value<0x01>" when the list holds
  // it so in one piece, as it does unless the value was trimmed or cleaned inside; else empty.
  std::string_view WireTextAt(std::size_t index) const {
    if (index >= entries_.size()) return {};
    const TagEntry& entry = entries_[index];
    const std::uint32_t equals = entry.tag.offset + entry.tag.length;
    const std::uint32_t end = entry.value.offset + entry.value.length;
    if ((!extras_.empty() && extras_[index].element != 0) || entry.value.offset != equals + 1 ||
        end >= bytes_.size() || bytes_[equals] != '=' || bytes_[end] != kFieldSeparator) {
      return {};
    }
    return View(Slice{entry.tag.offset, end + 1 - entry.tag.offset});
  }
  // The whole list as its wire text when the store holds exactly that, every entry one plain
  // field in the order of the entries, as it does for fields added once each and kept as
  // given; else nothing.
  std::optional<std::string_view> WholeWireText() const {
    if (!wholeWire_) return std::nullopt;
    return std::string_view(bytes_.data(), bytes_.size());
  }
  void Clear();

 protected:
  // An outgoing list also removes the control bytes inside a value.
  explicit TFieldsList(bool removesInnerControlBytes);

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  // Left without initialisers, so that the arrays kept in place are not written before use.
  struct Slice {
    std::uint32_t offset;
    std::uint32_t length;
  };
  // A stored value past an entry's first, chained in element order.
  struct Value {
    Slice text;
    std::uint32_t element;
    std::uint32_t next;
  };
  // One distinct tag and its first stored value.
  struct TagEntry {
    Slice tag;
    Slice value;
  };
  // The rest of an entry, kept for every entry once one of them is more than a plain value.
  struct EntryExtra {
    // Group number written in the markers of an outgoing field; -1 outside a group.
    std::int32_t groupNo;
    // Elements, padding included.
    std::uint32_t size;
    // The element of the entry's first stored value; the later ones from values_[more] on, the
    // last of them values_[last]. A padded element has no stored value.
    std::uint32_t element;
    std::uint32_t more;
    std::uint32_t last;
  };

  std::string_view View(Slice slice) const {
    return std::string_view(bytes_.data() + slice.offset, slice.length);
  }
  std::uint32_t SizeOf(std::size_t index) const { return extras_.empty() ? 1 : extras_[index].size; }
  std::string_view ValueOf(std::size_t index, std::uint32_t element) const {
    if (extras_.empty()) return element == 0 ? View(entries_[index].value) : std::string_view();
    const EntryExtra& extra = extras_[index];
    if (extra.element == element) return View(entries_[index].value);
    if (extra.element > element) return {};
    for (std::uint32_t at = extra.more; at != kNone; at = values_[at].next) {
      const Value& value = values_[at];
      if (value.element == element) return View(value.text);
      if (value.element > element) break;
    }
    return {};
  }
  // The index of the tag's entry; Count() when it has none.
  std::size_t Find(std::string_view tag, std::uint32_t key) const;
  // The same past the first probe, which found a slot in use.
  std::size_t FindHeld(std::string_view tag, std::uint32_t key) const;
  static void WriteEntry(TagEntry* entry, Slice tag, Slice value);
  // Adds an entry of one value, at element `occurrence` - 1 when that is past the first.
  void AppendEntry(std::uint32_t key, Slice tag, Slice value, std::int32_t groupNo, std::int32_t occurrence);
  // Gives every entry its extra, for the first entry that is more than a plain value.
  void NeedExtras();
  // The value's bytes as stored: trimmed, and for an outgoing list without control bytes;
  // `first` and `last` bound them in bytes_, which they may be rewritten within.
  Slice CleanInPlace(std::uint32_t first, std::uint32_t last);

  // The group markers read so far in a parse.
  struct GroupState {
    std::int32_t group = 0;
    std::int32_t occurrence = 0;
  };
  // Parses the text held in bytes_.
  void ParseStore();
  // Where a straight run of plain fields stands: the separators left in the block at `base`,
  // the lowest ending the field at `start`; whether the run stopped at a field it does not take.
  struct PlainRun {
    std::size_t base;
    std::uint64_t separators;
    std::size_t start;
    bool atOtherField;
  };
  // Adds each field from `run` on that becomes a new entry of one plain value, its key at
  // `keys` and its entry at `entries` (the places after the entries held) and in the index,
  // until a field that does not (the lowest separator left ends it), the end of the text or a
  // block begun with more entries than the index takes. Gives the entries added; the
  // arrays are left for the caller to size.
  std::size_t TakePlainFields(PlainRun& run, std::uint32_t* __restrict keys, TagEntry* __restrict entries);
  // Parses the rest of the text, from the field at `start`, with the path of any added value;
  // `separators` are those left in the block at `base`.
  void ParseRest(std::size_t base, std::uint64_t separators, std::uint32_t start, GroupState groups);
  // Adds the field of bytes_[start, end) as any list adds it; false when the parse stops there.
  bool ParseField(std::uint32_t start, std::uint32_t end, GroupState& groups);
  // The state after a group start marker with `number`; nothing when it is no number.
  static std::optional<GroupState> NextGroups(std::string_view number, GroupState state);

  // AddField of a tag or value that lies in this list, from copies of them.
  void AddFieldCopied(std::string_view tag, std::string_view value, bool replace, std::int32_t groupNo,
                      std::int32_t occurrence);
  // Adds a trimmed, non-empty value of a tag the list lacks, with no control byte inside, in
  // the wire's form.
  void AppendPlainField(TFieldTag tag, std::string_view value, std::int32_t groupNo);
  // Appends "Tag=Value<0x01>" (the tag only for a new entry) for a trimmed, non-empty value
  // and adds it to entry `index`.
  void StoreField(std::size_t index, TFieldTag tag, std::string_view value, bool replace, std::int32_t groupNo,
                  std::int32_t occurrence);
  // Adds a value already cleaned and held in bytes_ to entry `index`; a new entry's tag is
  // `tag`, a slice of bytes_.
  void AddValue(std::size_t index, Slice tag, std::uint32_t key, Slice value, bool replace, std::int32_t groupNo,
                std::int32_t occurrence);
  // Puts entry `index` in the hash table, which it first builds or grows when the new entry
  // would fill it past a quarter.
  void Hash(std::size_t index);

  bool removesInnerControlBytes_ = false;
  // True while bytes_ is the whole list's wire text (see WholeWireText).
  bool wholeWire_ = true;
  TInlineArray<char, 512> bytes_;
  // Room for the entries a parse adds without a hash table, so that it never grows them while
  // it runs: up to 64 before a block of the scan and as many as a block can end.
  static constexpr std::size_t kHeldEntries = 88;
  // TagKey of each entry's tag.
  TInlineArray<std::uint32_t, kHeldEntries> keys_;
  TInlineArray<TagEntry, kHeldEntries> entries_;
  // Empty while every entry holds one plain value outside a group.
  TInlineArray<EntryExtra, 16> extras_;
  TInlineArray<Value, 16> values_;
  // Open addressing over the keys of a list without a hash table: entry index + 1, 0 for a free
  // slot and kMarkerSlot where an empty list holds the group markers' keys, so that the parse's
  // straight path leaves the markers to the path that reads them, and in every slot once the
  // list has a hash table. No more than a third full.
  // A list moved from is left with an empty index, as it is left without entries.
  static constexpr std::size_t kIndexSlots = 256;
  static constexpr std::uint8_t kMarkerSlot = 0xFF;
  struct TagIndex {
    TagIndex();
    TagIndex(const TagIndex&) = delete;
    TagIndex& operator=(const TagIndex&) = delete;
    TagIndex(TagIndex&& other) noexcept;
    TagIndex& operator=(TagIndex&& other) noexcept;
    ~TagIndex() = default;
    void Reset();
    std::uint8_t slots[kIndexSlots];
  };
  TagIndex index_;
  // Puts entry `index` in the index.
  void Index(std::size_t index, std::uint32_t key);
  // The free slot from `slot` on for a new entry of `key`, one of the `keys` of the entries held;
  // kIndexSlots when a marker's slot or one of an entry of the key comes first.
  std::uint32_t FreeSlot(std::uint32_t slot, std::uint32_t key, const std::uint32_t* keys) const;
  // Once the list holds more entries than its index takes: open addressing over the keys,
  // entry index + 1 and 0 for a free slot, never more than a quarter full.
  std::vector<std::uint32_t> slots_;
};

// The lists of an outgoing message. A control byte inside a value (a 0x01 would start a forged
// field) is removed, so nothing a caller passes can change the fields of a message.
class TFieldsSendList : public TFieldsList {
 public:
  TFieldsSendList() : TFieldsList(true) {}
};

// True when a received text is a contract-date message (code 3658), whose dump is skipped
// during a download.
bool IsContractDateText(std::string_view text);

}  // namespace razadur
