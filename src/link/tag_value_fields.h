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
  int FieldCountAt(int index) const;

  std::size_t Count() const { return entries_.size(); }
  // Entry `index`; an empty one past the end.
  Entry At(std::size_t index) const;
  // Element `element` of entry `index`; empty for a padded element or one past the end.
  std::string_view ValueAt(std::size_t index, std::size_t element) const;
  void Clear();

 protected:
  // An outgoing list also removes the control bytes inside a value.
  explicit TFieldsList(bool removesInnerControlBytes);

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  struct Slice {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  struct TagEntry {
    Slice tag;
    std::int32_t groupNo = -1;
    // Elements, padding included.
    std::uint32_t size = 0;
    // The stored values in element order, chained through Value::next; a padded element has
    // none.
    std::uint32_t first = kNone;
    std::uint32_t last = kNone;
  };
  struct Value {
    Slice text;
    std::uint32_t element = 0;
    std::uint32_t next = kNone;
  };

  std::string_view View(Slice slice) const {
    return std::string_view(bytes_.data() + slice.offset, slice.length);
  }
  // The index of the tag's entry, or Count() when it has none.
  std::size_t Find(std::string_view tag, std::uint32_t key) const;
  const Value* ValueOf(const TagEntry& entry, std::uint32_t element) const;
  // The value's bytes as stored: trimmed, and for an outgoing list without control bytes;
  // `first` and `last` bound them in bytes_, which they may be rewritten within.
  Slice CleanInPlace(std::uint32_t first, std::uint32_t last);
  // Adds a value already cleaned and held in bytes_ to the entry `index` (Count(): a new entry
  // for `tag`, a slice of bytes_).
  void AddValue(std::size_t index, Slice tag, std::uint32_t key, Slice value, bool replace,
                std::int32_t groupNo, std::int32_t occurrence);
  void IndexEntry(std::uint32_t key, std::size_t index);
  void Rehash(std::size_t slots);

  bool removesInnerControlBytes_ = false;
  TInlineArray<char, 512> bytes_;
  TInlineArray<TagEntry, 32> entries_;
  // keys_[i] is the packed tag of entries_[i].
  TInlineArray<std::uint32_t, 32> keys_;
  TInlineArray<Value, 40> values_;
  // Open addressing over the packed tags: entry index + 1, 0 for a free slot; never more than
  // half full.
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
