// The result-code table: code, name and text written once.
#pragma once

#include <string_view>

namespace razadur {

// Text of a result code; "Undefined Error Number" for any code not in the table.
const char* ResultText(int code);

}  // namespace razadur
