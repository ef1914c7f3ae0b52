#include "link/send_dump.h"

#include <array>

#include "base/trace.h"

namespace razadur {
namespace {

constexpr std::size_t kLogonDumpWidth = 60;

bool Printable(char byte) { return byte >= ' ' && byte <= 'z'; }

bool BeginsWithAny(std::string_view text, const std::array<std::string_view, 3>& prefixes) {
  for (std::string_view prefix : prefixes) {
    if (text.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace

std::string SendDumpLine(std::string_view frame) {
  static constexpr std::array<std::string_view, 3> kMasked = {"Usr", "Pwd", "NPw"};
  std::string line;
  std::string field;
  for (char byte : frame) {
    if (Printable(byte)) {
      field += byte;
      continue;
    }
    if (!BeginsWithAny(field, kMasked)) line += field;
    line += '?';
    field.clear();
  }
  if (!BeginsWithAny(field, kMasked)) line += field;
  return line + "|";
}

std::vector<std::string> LogonDumpLines(std::string_view frame) {
  static constexpr std::array<std::string_view, 3> kMasked = {"Usr=", "Pwd=", "NPw="};
  std::vector<std::string> lines(1);
  std::string field;
  bool masked = false;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const char byte = frame[i];
    if (masked) {
      // A masked field ends only at its separator, whatever bytes it holds.
      if (byte == '\x01') {
        masked = false;
        lines.back() += '?';
      }
    } else if (Printable(byte)) {
      field += byte;
      if (BeginsWithAny(field, kMasked)) {
        masked = true;
        field.clear();
      }
    } else {
      lines.back() += field;
      lines.back() += '?';
      field.clear();
    }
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
