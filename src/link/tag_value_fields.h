// The tag=value field list of host messages: one entry per distinct tag, in the order in which
// each tag was first added, each holding the values of its occurrences.
//
// Wire text: Tag=Value<0x01> per field, "Msg" and the four-digit code first, repeating groups
// written once per occurrence between "<SG=n" and "EG>=n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace razadur {

inline constexpr char kFieldSeparator = '\x01';
inline constexpr std::string_view kGroupStartTag = "<SG";
inline constexpr std::string_view kGroupEndTag = "EG>";

// The values of one tag: element k is occurrence k + 1.
class TFieldValueObject {
 public:
  explicit TFieldValueObject(std::string value) { Values.push_back(std::move(value)); }
  void AddValue(std::string value) { Values.push_back(std::move(value)); }

  std::vector<std::string> Values;
  // Group number written in the markers of an outgoing field; -1 outside a group.
  std::int32_t GroupNo = -1;
};

class TFieldsList {
 public:
  struct Entry {
    std::string Tag;
    std::unique_ptr<TFieldValueObject> Object;
  };

  TFieldsList() = default;
  TFieldsList(TFieldsList&&) = default;
  TFieldsList& operator=(TFieldsList&&) = default;
  TFieldsList(const TFieldsList&) = delete;
  TFieldsList& operator=(const TFieldsList&) = delete;
  virtual ~TFieldsList() = default;

  // Parses the first `length` bytes of a received message, ending early at a NUL byte.
  // Nothing past `length` is read, so a length of 0 gives an empty list.
  void SetFieldsFromBuffer(const char* buffer, std::size_t length);
  // Parses a message text into the list, replacing what it held.
  void SetFields(std::string_view text);

  // Adds a value to a tag. Blanks and control characters around the value are dropped and an
  // empty value is never added. Without Replace the value is appended, at element
  // Occurrence - 1 when the tag holds fewer values than that (the gap is padded with empty
  // values), so a group occurrence that lacks the field keeps later values in their place.
  void AddField(std::string_view tag, std::string_view value, bool replace, std::int32_t groupNo,
                std::int32_t occurrence);

  // Element `index` of the tag's values; empty when absent (tags compare without case).
  std::string GetFieldValue(std::string_view tag, int index) const;
  int FieldCount(std::string_view tag) const;
  int FieldCountAt(int index) const;

  std::size_t Count() const { return entries_.size(); }
  const Entry& At(std::size_t index) const { return entries_[index]; }
  void Clear() { entries_.clear(); }

 protected:
  // The value as it is stored; an outgoing list also removes control bytes inside it.
  virtual std::string CleanValue(std::string_view value) const;

 private:
  const Entry* Find(std::string_view tag) const;
  Entry* Find(std::string_view tag);

  std::vector<Entry> entries_;
};

// The lists of an outgoing message. A control byte inside a value (a 0x01 would start a forged
// field) is removed, so nothing a caller passes can change the fields of a message.
class TFieldsSendList : public TFieldsList {
 protected:
  std::string CleanValue(std::string_view value) const override;
};

// True when a received text is a contract-date message (code 3658), whose dump is skipped
// during a download.
bool IsContractDateText(std::string_view text);

}  // namespace razadur
