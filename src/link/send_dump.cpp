/*
 * Builds the trace text of a sent frame as strings first and writes it in a separate step, so the
 * trace lock is held only for the output.
 */
#include "link/send_dump.h"

#include "base/secret_fields.h"
#include "base/trace.h"

namespace razadur {
namespace {

constexpr std::size_t kLogonDumpWidth = 60;

// Bytes above 0x7F fail whether char is signed or not, and '|' lies past 'z', so field text never
// contains the line's end mark.
bool Printable(char byte) { return byte >= ' ' && byte <= 'z'; }

}  // namespace

std::string SendDumpLine(std::string_view frame) { return PrintableMessage(frame) + "|"; }

std::vector<std::string> LogonDumpLines(std::string_view frame) {
  const std::vector<bool> secret = SecretBytes(frame);
  std::vector<std::string> lines(1);
  std::string field;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const char byte = frame[i];
    if (secret[i]) {
      // Left out up to its separator, whatever bytes it holds.
    } else if (Printable(byte)) {
      field += byte;
    } else {
      lines.back() += field;
      lines.back() += '?';
      field.clear();
    }
    // Lines break by frame position, with secret bytes counted. A field crossing the break is
    // written on the line where its ending byte falls. A frame of 120 bytes gives two lines, not
    // an empty third.
    if ((i + 1) % kLogonDumpWidth == 0 && i + 1 < frame.size()) {
      lines.back() += '|';
      lines.emplace_back();
    }
  }
  const std::size_t reached = frame.size() % kLogonDumpWidth;
  if (reached != 0 || frame.empty()) lines.back().append(kLogonDumpWidth - reached, '.');
  lines.back() += '|';
  return lines;
}

void WriteSendDump(TPriceSource source, const std::vector<std::string>& lines) {
  TraceRoutine(RingLevel::Step, "TConnection.Send", "debugmsg");
  const std::string_view prefix = source == TPriceSource::psHost ? "Hst.send: " : "Prc.send: ";
  TraceDumpLock lock;
  for (const std::string& line : lines) {
    TraceWrite(std::string(prefix) + line + "\r\n", true);
  }
}

}  // namespace razadur
