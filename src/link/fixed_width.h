// Fixed-width message fields. Positions count from 0 at the first character of the four-digit
// message code; every read is bounded by the message's length and reads blanks past its end,
// so a field never shows bytes of an earlier message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace razadur {

class FixedReader {
 public:
  FixedReader(const void* data, int length)
      : data_(static_cast<const char*>(data)), length_(length < 0 ? 0 : length) {}

  // `width` characters from `offset`, blanks past the end, stopping at a NUL byte.
  std::string text(int offset, int width) const;
  // The same, trimmed.
  std::string trimmed(int offset, int width) const;
  // The field without copying: cut at the message's end and at a NUL byte, so it is the text
  // above less the blanks read past the end.
  std::string_view view(int offset, int width) const;
  // One character, a blank past the end.
  char at(int offset) const;
  int length() const { return length_; }

 private:
  const char* data_;
  int length_;
};

// "000" + the decimal code, of which the last four characters: "0066", "3301".
std::string FormatMsgCode(int code);
// `length` bytes from `offset` of a buffer of `bufferLength` bytes, stopping at a NUL byte
// and at the end of the buffer.
std::string CopyBytesToStr(const void* buffer, int bufferLength, int offset, int length);
// Copies min(lastIndex + 1, text length) characters to `dest`, without padding.
void MoveStrToBuf(char* dest, int lastIndex, std::string_view text);

struct DateAndTime {
  std::string date;  // "yyyymmdd"
  std::string time;  // "hhnnss"
};
// Characters 1-8 and 9-14 of a 14-character stamp; a shorter stamp gives what it has.
DateAndTime SplitDateTime(std::string_view stamp);

}  // namespace razadur
