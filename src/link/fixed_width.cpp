/*
 * Cuts fields out of a received fixed-width message and places text into one being built. The
 * reader keeps only a pointer to the caller's bytes: text and trimmed return copies, while a
 * result of view dies with that buffer. A negative offset gives an empty field, or a blank from
 * at.
 */
#include "link/fixed_width.h"

#include <algorithm>
#include <cstring>

#include "base/number_text.h"

namespace razadur {

std::string FixedReader::text(int offset, int width) const {
  std::string out;
  if (offset < 0 || width <= 0) return out;
  out.reserve(static_cast<std::size_t>(width));
  for (int i = 0; i < width; ++i) {
    const int at = offset + i;
    // With 10 bytes, offset 8 and width 4, two characters are copied and two blanks added; a NUL
    // at index 9 would end the field after one character, unpadded.
    if (at >= length_) {
      out.append(static_cast<std::size_t>(width - i), ' ');
      break;
    }
    if (data_[at] == '\0') break;
    out += data_[at];
  }
  return out;
}

std::string_view FixedReader::view(int offset, int width) const {
  // An offset past the end must leave here, or the negative difference below would become a huge
  // size.
  if (offset < 0 || width <= 0 || offset >= length_) return {};
  const std::size_t available = static_cast<std::size_t>(std::min(width, length_ - offset));
  const char* start = data_ + offset;
  const void* nul = std::memchr(start, '\0', available);
  return {start, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : available};
}

std::string FixedReader::trimmed(int offset, int width) const { return Trim(text(offset, width)); }

char FixedReader::at(int offset) const {
  return offset >= 0 && offset < length_ ? data_[offset] : ' ';
}

std::string FormatMsgCode(int code) {
  const std::string text = "000" + std::to_string(code);
  // Three zeros suffice because the number has at least one digit; 12345 keeps only "2345".
  return text.substr(text.size() - 4);
}

std::string CopyBytesToStr(const void* buffer, int bufferLength, int offset, int length) {
  if (buffer == nullptr || offset < 0 || length <= 0 || offset >= bufferLength) return {};
  const char* start = static_cast<const char*>(buffer) + offset;
  const int available = std::min(length, bufferLength - offset);
  const void* nul = std::memchr(start, '\0', static_cast<std::size_t>(available));
  const int taken = nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - start) : available;
  return std::string(start, static_cast<std::size_t>(taken));
}

void MoveStrToBuf(char* dest, int lastIndex, std::string_view text) {
  if (dest == nullptr || lastIndex < 0) return;
  // Widened before adding 1, so the largest int cannot overflow.
  const std::size_t count = std::min(static_cast<std::size_t>(lastIndex) + 1, text.size());
  std::memcpy(dest, text.data(), count);
}

DateAndTime SplitDateTime(std::string_view stamp) {
  DateAndTime parts;
  parts.date = std::string(stamp.substr(0, std::min<std::size_t>(8, stamp.size())));
  if (stamp.size() > 8) parts.time = std::string(stamp.substr(8, 6));
  return parts;
}

}  // namespace razadur
