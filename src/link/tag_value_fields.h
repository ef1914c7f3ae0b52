// The tag=value field list of host messages: one entry per distinct tag, in the order in which
// each tag was first added, each holding the values of its occurrences.
//
// Wire text: Tag=Value<0x01> per field, "Msg" and the four-digit code first, repeating groups
// written once per occurrence between "<SG=n" and "EG>=n".
//
// The list keeps its bytes in one store of its own (a parsed message is copied there once, a
// built one gets each tag and cleaned value appended) and every tag and value is a slice of it.
// Tags are found through their first three bytes, folded to upper case and packed with the
// length into one integer, in a small hash table. An ordinary message fits the store, the
// entries and the table kept inside the list, so it costs no allocation at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/inline_array.h"

namespace razadur {

inline constexpr char kFieldSeparator = '\x01';
inline constexpr std::string_view kGroupStartTag = "<SG";
inline constexpr std::string_view kGroupEndTag = "EG>";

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
  void AddField(std::string_view tag, std::string_view value, bool replace, std::int32_t groupNo,
                std::int32_t occurrence);

  // Element `index` of the tag's values; empty when absent (tags compare without case).
  std::string GetFieldValue(std::string_view tag, int index) const;
  // The same as a view into the list, valid until the list changes.
  std::string_view FieldView(std::string_view tag, int index) const;
  int FieldCount(std::string_view tag) const;
  int FieldCountAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return 0;
    return static_cast<int>(entries_[static_cast<std::size_t>(index)].size);
  }

  std::size_t Count() const { return entries_.size(); }
  // Entry `index`; an empty one past the end.
  Entry At(std::size_t index) const {
    if (index >= entries_.size()) return {};
    return Entry{View(entries_[index].tag), entries_[index].groupNo};
  }
  // Element `element` of entry `index`; empty for a padded element or one past the end.
  std::string_view ValueAt(std::size_t index, std::size_t element) const {
    if (index >= entries_.size() || element >= entries_[index].size) return {};
    return ValueOf(entries_[index], static_cast<std::uint32_t>(element));
  }
  // Entry `index` with its first value as the wire text "Tag=Value<0x01>" when the list holds
  // it so in one piece, as it does unless the value was trimmed or cleaned inside; else empty.
  std::string_view WireTextAt(std::size_t index) const {
    if (index >= entries_.size()) return {};
    const TagEntry& entry = entries_[index];
    const std::uint32_t equals = entry.tag.offset + entry.tag.length;
    const std::uint32_t end = entry.value.offset + entry.value.length;
    if (entry.element != 0 || entry.value.offset != equals + 1 || end >= bytes_.size() ||
        bytes_[equals] != '=' || bytes_[end] != kFieldSeparator) {
      return {};
    }
    return View(Slice{entry.tag.offset, end + 1 - entry.tag.offset});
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
  struct TagEntry {
    // The tag's first three bytes folded to upper case, its length in the top byte.
    std::uint32_t key;
    Slice tag;
    // Group number written in the markers of an outgoing field; -1 outside a group.
    std::int32_t groupNo;
    // Elements, padding included.
    std::uint32_t size;
    // The first stored value, element `element`; the later ones from values_[more] on, the
    // last of them values_[last]. A padded element has no stored value.
    Slice value;
    std::uint32_t element;
    std::uint32_t more;
    std::uint32_t last;
  };

  std::string_view View(Slice slice) const {
    return std::string_view(bytes_.data() + slice.offset, slice.length);
  }
  std::string_view ValueOf(const TagEntry& entry, std::uint32_t element) const {
    if (entry.element == element) return View(entry.value);
    if (entry.element > element) return {};
    for (std::uint32_t at = entry.more; at != kNone; at = values_[at].next) {
      const Value& value = values_[at];
      if (value.element == element) return View(value.text);
      if (value.element > element) break;
    }
    return {};
  }
  // Where a tag stands: its entry's index (Count() when it has none) and the hash slot that
  // holds it, or the free slot where it would go.
  struct Place {
    std::size_t index;
    std::size_t slot;
  };
  Place Find(std::string_view tag, std::uint32_t key) const;
  // The value's bytes as stored: trimmed, and for an outgoing list without control bytes;
  // `first` and `last` bound them in bytes_, which they may be rewritten within.
  Slice CleanInPlace(std::uint32_t first, std::uint32_t last);
  // Parses the text held in bytes_.
  void ParseStore();
  // Adds a value already cleaned and held in bytes_ at the tag's place; a new entry's tag is
  // `tag`, a slice of bytes_.
  void AddValue(Place place, Slice tag, std::uint32_t key, Slice value, bool replace,
                std::int32_t groupNo, std::int32_t occurrence);
  void Rehash(std::size_t slots);

  bool removesInnerControlBytes_ = false;
  TInlineArray<char, 512> bytes_;
  TInlineArray<TagEntry, 32> entries_;
  TInlineArray<Value, 16> values_;
  // Open addressing over the packed tags: entry index + 1, 0 for a free slot; never more than
  // half full, and empty until the first entry.
  TInlineArray<std::uint32_t, 64> slots_;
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
