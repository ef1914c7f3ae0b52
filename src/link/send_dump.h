// The trace dumps of sent frames. Bytes from blank to 'z' make up a field text; any other byte
// ends the field and is written as "?". The secret fields (base/secret_fields.h: user name,
// passwords, key) are never written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/price_source.h"

namespace razadur {

// The ordinary dump: one line, ended by "|", the secret fields left out up to their 0x01.
std::string SendDumpLine(std::string_view frame);
// The logon dump: a line per 60 bytes, each ended by "|"; the secret fields are left out up to
// their 0x01. Text after the last "?" is not written, and the
// last line is padded with one "." per byte position it did not reach.
std::vector<std::string> LogonDumpLines(std::string_view frame);
// Writes the lines under the trace lock, each after a timed "Hst.send: " or "Prc.send: ".
void WriteSendDump(TPriceSource source, const std::vector<std::string>& lines);

}  // namespace razadur
