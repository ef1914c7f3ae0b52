// The trace dump of a received message (DebugDumpMessage): its title with a time stamp, then
// the message in printable form, ended by "|". Bytes outside blank to 'z' are written as "?"
// and the secret fields (base/secret_fields.h: user name, passwords, key) are left out up to
// their 0x01.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace razadur {

// The dump's text after its title: "Msg=3628??|" for a message of a code field and a user
// field.
std::string ReceiveDumpText(std::string_view message);

// Writes the dump under the trace lock, so that dumps of the two connections never
// interleave; a ring entry "debugmsg" under the title. Nothing is written without a trace file.
void DebugDumpMessage(std::string_view title, const std::uint8_t* buffer, int length);

}  // namespace razadur
