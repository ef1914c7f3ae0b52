// Overwrites a text that held a secret (a password, a key) before it is emptied.
#pragma once

#include <algorithm>
#include <string>

namespace razadur {

inline void WipeText(std::string& text) {
  std::fill(text.begin(), text.end(), '\0');
  text.clear();
}

}  // namespace razadur
