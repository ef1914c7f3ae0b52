// Text fields of packed caller records: written NUL-terminated and cut to the width less
// one, read up to the first NUL or the width.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "base/number_text.h"

namespace razadur {

template <std::size_t Width>
void WriteRecordText(char (&field)[Width], std::string_view text) {
  static_assert(Width > 0);
  const std::size_t length = std::min(text.size(), Width - 1);
  std::memcpy(field, text.data(), length);
  std::memset(field + length, 0, Width - length);
}

// Leading and trailing blanks and control characters are dropped first.
template <std::size_t Width>
void WriteTrimmedRecordText(char (&field)[Width], std::string_view text) {
  WriteRecordText(field, TrimView(text));
}

inline std::string ReadRecordText(const char* field, std::size_t width) {
  return std::string(field, strnlen(field, width));
}

inline char YesNo(bool value) { return value ? 'Y' : 'N'; }

}  // namespace razadur
