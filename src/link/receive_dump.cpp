/*
 * Writes a received message to the trace as printable text.
 */
#include "link/receive_dump.h"

#include "base/secret_fields.h"
#include "base/trace.h"

namespace razadur {

std::string ReceiveDumpText(std::string_view message) { return PrintableMessage(message) + "|"; }

void DebugDumpMessage(std::string_view title, const std::uint8_t* buffer, int length) {
  // The ring entry is made even when there is no trace file.
  TraceRoutine(RingLevel::Step, title, "debugmsg");
  // A negative length would become a huge size_t in the cast below.
  if (buffer == nullptr || length <= 0) length = 0;
  const std::string_view message(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
  TraceDumpLock lock;
  // No file: spare the masking.
  if (CurrentTraceFileName().empty()) return;
  TraceWrite(title, true);
  TraceWrite(ReceiveDumpText(message) + "\r\n", false);
}

}  // namespace razadur
