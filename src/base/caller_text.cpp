/*
 * Copies bounded text from a caller's pointer into an owned string.
 */
#include "base/caller_text.h"

#include <cstring>

namespace razadur {

std::string CallerText(const char* text, std::size_t limit) {
  if (text == nullptr) return {};
  return std::string(text, strnlen(text, limit));
}

}  // namespace razadur
