// Reading what a caller passes in: texts up to the first NUL or a width, and 'Y'/'N' flags.
#pragma once

#include <cstddef>
#include <string>

namespace razadur {

// The text up to its first NUL, at most `limit` characters (no byte past them is read);
// empty for a null pointer.
std::string CallerText(const char* text, std::size_t limit);
// 'Y' is true, any other character false.
inline bool CallerFlag(char flag) { return flag == 'Y'; }

}  // namespace razadur
