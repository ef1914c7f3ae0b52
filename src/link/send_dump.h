// The trace dumps of sent frames. Bytes from blank to 'z' make up a field text; any other byte
// ends the field and is written as "?". The user name and the passwords are never written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/price_source.h"

namespace razadur {

// The ordinary dump: one line, ended by "|". A field beginning with "Usr", "Pwd" or "NPw" is
// left out up to the end of the field.
std::string SendDumpLine(std::string_view frame);
// The logon dump: a line per 60 bytes, each ended by "|"; a field beginning with "Usr=",
// "Pwd=" or "NPw=" is left out up to its 0x01. Text after the last "?" is not written, and the
// last line is padded with one "." per byte position it did not reach.
std::vector<std::string> LogonDumpLines(std::string_view frame);
// Writes the lines under the trace lock, each after a timed "Hst.send: " or "Prc.send: ".
void WriteSendDump(TPriceSource source, const std::vector<std::string>& lines);

}  // namespace razadur
