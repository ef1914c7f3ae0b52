// New item UUIDs: 16 random bytes in the braced upper-case registry form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters).
#pragma once

#include <string>

namespace razadur::platform {

std::string NewGuidText();

}  // namespace razadur::platform
