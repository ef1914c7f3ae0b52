#include "base/trace.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "base/client_path.h"
#include "base/date_text.h"
#include "base/debug_switches.h"
#include "base/inline_array.h"
#include "base/secret_fields.h"
#include "base/trace_rotation.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process_state.h"
#include "platform/tiny_mutex.h"
#include "platform/version_info.h"
#include "razadur.h"

namespace razadur {
namespace {

struct RingEntry {
  platform::DateTime time = 0;
  RingLevel level = RingLevel::Empty;
  // A routine named by a literal is kept as the literal, any other one as a copy.
  const char* literal = nullptr;
  std::string routine;
  std::string message;
  std::string_view Routine() const { return literal != nullptr ? std::string_view(literal) : routine; }
};

// An entry as a dump shows it, copied out of the ring.
struct DumpEntry {
  platform::DateTime time;
  RingLevel level;
  std::string routine;
  std::string message;
};

struct TraceState {
  // The file and its counters. The ring has a lock of its own: every thread records entries
  // at a high rate, and none of them should wait behind a file write.
  std::recursive_mutex lock;
  platform::TinyMutex ringLock;
  std::vector<RingEntry> ring;
  std::size_t writeIndex = 0;
  std::FILE* file = nullptr;
  // Whether the ring has entries and a file is open, read without the lock by the routines
  // called for every message, so that they cost next to nothing while tracing is off.
  std::atomic<bool> ringOn{false};
  std::atomic<bool> fileOpen{false};
  std::string fileName;
  std::size_t written = 2;
  std::string stamp;
  int counter = 0;
  // The time of day of the last stamped line and the millisecond it shows (rounded, as it is
  // shown): the many lines of one millisecond share it, and it is formatted again only when
  // the millisecond changes.
  double timeMillisecond = std::numeric_limits<double>::quiet_NaN();
  char timeText[12] = {};
  // The line being written, kept from line to line so that a run of lines costs no allocation.
  TInlineArray<char, 512> line;
  // The error-log writers are serialised so that two records never interleave.
  std::mutex errorLogLock;
};

constinit platform::ProcessState<TraceState> traceState;

TraceState& State() { return traceState.Get(); }

constexpr std::size_t kTraceFileLimit = 50'000'000;
// The file's buffer: a run of unflushed lines (a download's changes) goes out in few writes.
constexpr std::size_t kTraceBufferBytes = 64 * 1024;

void SetFile(TraceState& s, std::FILE* file) {
  s.file = file;
  s.fileOpen.store(file != nullptr, std::memory_order_relaxed);
}

// "hh:nn:ss.zzz", written straight from the parts: every trace line starts with it.
std::string TimeOfDay(platform::DateTime when) {
  const DateParts parts = DecodeDateTime(when);
  std::string text = "00:00:00.000";
  const auto put = [&text](std::size_t at, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  put(0, parts.hour, 2);
  put(3, parts.minute, 2);
  put(6, parts.second, 2);
  put(9, parts.millisecond, 3);
  return text;
}

constexpr std::size_t kTimeLength = 12;
constexpr double kMillisecondsPerDay = 86400000.0;
// Before the last day that a date-time can show.
constexpr platform::DateTime kCachedTimesEnd = 2958465.0;

// TimeOfDay(when), from the cache while the millisecond stays the same; under the lock.
std::string_view StampOf(TraceState& s, platform::DateTime when) {
  const double millisecond = std::round(when * kMillisecondsPerDay);
  if (millisecond != s.timeMillisecond || !(when >= 0 && when < kCachedTimesEnd)) {
    const std::string text = TimeOfDay(when);
    std::memcpy(s.timeText, text.data(), kTimeLength);
    s.timeMillisecond = when >= 0 && when < kCachedTimesEnd ? millisecond : std::numeric_limits<double>::quiet_NaN();
  }
  return std::string_view(s.timeText, kTimeLength);
}

// Opens a new file exclusively, so that two processes started in the same second never share
// one: on a name clash the next counter is taken.
void OpenNewTraceFile(TraceState& s) {
  constexpr int kAttempts = 1000;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string name = ClientFile("NorqDLLTrace_" + TraceFileStamp() + ".Log");
    SetFile(s, platform::CreateFileExclusive(name));
    if (s.file != nullptr) {
      std::setvbuf(s.file, nullptr, _IOFBF, kTraceBufferBytes);
      s.fileName = name;
      s.written = 2;
      return;
    }
    if (platform::FileExists(name)) continue;
    return;
  }
}

void WriteRaw(TraceState& s, std::string_view text, bool flush = true) {
  if (s.file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), s.file);
  if (flush) std::fflush(s.file);
}

std::string LevelText(RingLevel level) {
  switch (level) {
    case RingLevel::Step: return "..   : ";
    case RingLevel::Start: return "Start: ";
    case RingLevel::Exit: return "Exit:  ";
    default: return "";
  }
}

void AppendToFile(const std::string& name, std::string_view text, bool truncate) {
  std::lock_guard lock(State().errorLogLock);
  std::FILE* file = std::fopen(name.c_str(), truncate ? "w" : "a");
  if (file == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

std::string Hex16(std::uintptr_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%016llX", static_cast<unsigned long long>(value));
  return buffer;
}

void WriteTimedLine(std::string_view text, bool flush) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  if (s.file == nullptr) return;
  const platform::DateTime now = platform::Now();
  const std::size_t length = kTimeLength + 1 + text.size();
  // A new file's banner is written through here too: the line is built once that is done.
  if (s.written + length / 2 > kTraceFileLimit) CheckTraceFileSize(length);
  s.written += length;
  auto& line = s.line;
  line.ResizeForOverwrite(length + 1);
  char* out = line.data();
  std::memcpy(out, StampOf(s, now).data(), kTimeLength);
  out[kTimeLength] = ' ';
  if (!text.empty()) std::memcpy(out + kTimeLength + 1, text.data(), text.size());
  out[length] = '\n';
  WriteRaw(s, std::string_view(out, length + 1), flush);
  // A rare long line does not keep its memory.
  if (line.size() > 4096) line = TInlineArray<char, 512>();
}

}  // namespace

void SetTraceRingSize(std::size_t count) {
  auto& s = State();
  std::lock_guard lock(s.ringLock);
  s.ring.assign(count, RingEntry{});
  s.ringOn.store(count != 0, std::memory_order_relaxed);
  if (s.writeIndex >= count) s.writeIndex = 0;
}

namespace {

// Writes the ring's next entry: its time and level, then `fill` the rest, under the ring's lock;
// nothing while the ring is empty.
template <class Fill>
void RecordRingEntry(RingLevel level, Fill fill) {
  auto& s = State();
  if (!s.ringOn.load(std::memory_order_relaxed)) return;
  const platform::DateTime now = platform::Now();
  std::lock_guard lock(s.ringLock);
  if (s.ring.empty()) return;
  RingEntry& entry = s.ring[s.writeIndex];
  entry.time = now;
  entry.level = level;
  fill(entry);
  if (++s.writeIndex >= s.ring.size()) s.writeIndex = 0;
}

}  // namespace

void TraceRoutine(RingLevel level, std::string_view routine, std::string_view message) {
  RecordRingEntry(level, [&](RingEntry& entry) {
    entry.literal = nullptr;
    entry.routine = routine;
    entry.message = message;
  });
}

void TraceRoutineLiteral(RingLevel level, const char* routine) {
  RecordRingEntry(level, [routine](RingEntry& entry) {
    entry.literal = routine;
    entry.message.clear();
  });
}

void TraceLine(std::string_view text) { WriteTimedLine(text, true); }

void TraceLineUnflushed(std::string_view text) { WriteTimedLine(text, false); }

TraceDumpLock::TraceDumpLock() { State().lock.lock(); }
TraceDumpLock::~TraceDumpLock() { State().lock.unlock(); }

void TraceWrite(std::string_view text, bool stamped) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  if (s.file == nullptr) return;
  std::string out = stamped ? std::string(StampOf(s, platform::Now())) + " " : std::string();
  out += text;
  CheckTraceFileSize(out.size());
  s.written += out.size();
  WriteRaw(s, out);
}

std::string MaskMessageForTrace(std::string_view text) { return PrintableMessage(text); }

void TraceSentMessage(std::string_view title, std::string_view text) {
  TraceRoutine(RingLevel::Step, "TConnection.Send", "debugmsg");
  if (!State().fileOpen.load(std::memory_order_relaxed)) return;
  TraceDumpLock lock;
  if (State().file == nullptr) return;  // no file: spare the masking
  TraceWrite("", true);
  TraceWrite(std::string(title) + MaskMessageForTrace(text) + "\r\n", false);
}

std::string TraceFileStamp() {
  auto& s = State();
  std::lock_guard lock(s.lock);
  if (s.stamp.empty()) s.stamp = FormatDateTime("yymmdd_hhnnss", platform::Now());
  s.counter += 1;
  return s.stamp + "_" + std::to_string(s.counter);
}

void CheckTraceFileSize(std::size_t length) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  if (s.written + length / 2 <= kTraceFileLimit) return;
  if (s.file != nullptr) std::fclose(s.file);
  SetFile(s, nullptr);
  OpenNewTraceFile(s);
  s.written = 2;
}

void StartTraceFile() {
  auto& s = State();
  std::lock_guard lock(s.lock);
  CloseTraceFile();
  RotateTraceFiles(GetClientPath());
  OpenNewTraceFile(s);
  const platform::DateTime now = platform::Now();
  std::string banner = "RAZADUR " NQ_INTERFACE_VERSION " started at " +
                       FormatDateTime(std::string(kShortDateFormat) + " " + std::string(kLongTimeFormat), now) +
                       ".\n";
  banner += std::string("InterfaceVersion: " NQ_INTERFACE_VERSION "SP") + platform::kServicePack + "\n";
  banner += std::string("ProductVersion:   ") + platform::kProductVersion + "\n";
  banner += std::string("PrivateBuild:     ") + platform::kPrivateBuild + "\n";
  banner += "\n";
  WriteRaw(s, banner);
}

void CloseTraceFile() {
  auto& s = State();
  std::lock_guard lock(s.lock);
  if (s.file != nullptr) std::fclose(s.file);
  SetFile(s, nullptr);
  s.fileName.clear();
}

bool TraceFileOpen() { return State().fileOpen.load(std::memory_order_relaxed); }

std::string CurrentTraceFileName() {
  auto& s = State();
  std::lock_guard lock(s.lock);
  return s.fileName;
}

std::string TraceRingDump() {
  auto& s = State();
  // Copied out, oldest first, so that the writers wait only for the copy.
  std::vector<DumpEntry> entries;
  {
    std::lock_guard lock(s.ringLock);
    if (s.ring.size() <= 1) return {};
    entries.reserve(s.ring.size());
    for (std::size_t n = 0; n < s.ring.size(); ++n) {
      const RingEntry& entry = s.ring[(s.writeIndex + n) % s.ring.size()];
      entries.push_back(DumpEntry{entry.time, entry.level, std::string(entry.Routine()), entry.message});
    }
  }
  std::string out = "\n## Diagnostic Traceback " +
                    FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", platform::Now()) + " ##\n";
  std::string indent;
  for (const DumpEntry& entry : entries) {
    if (entry.level == RingLevel::Empty) continue;
    if (entry.level == RingLevel::Exit && !indent.empty()) indent.pop_back();
    out += TimeOfDay(entry.time) + " " + LevelText(entry.level) + indent + entry.routine + " " +
           entry.message + "\n";
    if (entry.level == RingLevel::Start) indent += ' ';
  }
  out += "\n";
  return out;
}

void WriteErrorRecord(const ErrorRecord& record) {
  try {
    std::string text = "\n";
    text += "When        : " +
            FormatDateTime(std::string(kShortDateFormat) + " " + std::string(kLongTimeFormat), record.time) + "\n";
    text += "Sender      : " + record.sender + "\n";
    text += "Module Base : " + Hex16(platform::ModuleBaseAddress()) + "\n";
    text += "E.msg       : " + record.message + "\n";
    text += "E.Classname : " + record.className + "\n";
    text += "Exception Address: " + Hex16(record.address) + " \n";
    text += "Method Name      : " + record.methodName + "\n";
    text += TraceRingDump();
    AppendToFile(ClientFile("NORQDLLerror.log"), text, true);
  } catch (...) {
  }
}

void AppendErrorLog(std::string_view text) {
  try {
    AppendToFile(ClientFile("NORQDLLerror.log"), "\n" + std::string(text) + "\n", false);
  } catch (...) {
  }
}

void FlushTraceRingToErrorLog() {
  try {
    if (DebugOn(kFlushBugBuster)) {
      const std::string dump = TraceRingDump();
      if (!dump.empty()) AppendErrorLog(dump);
    }
    auto& s = State();
    std::lock_guard lock(s.lock);
    if (s.file != nullptr) std::fflush(s.file);
  } catch (...) {
  }
}

void LogThreadException(std::string_view senderClass, std::string_view message,
                        std::string_view className) {
  try {
    ErrorRecord record;
    record.sender = senderClass;
    record.message = message;
    record.className = className;
    record.time = platform::Now();
    WriteErrorRecord(record);
  } catch (...) {
  }
}

void LogThreadException(std::string_view senderClass, const std::exception* error) {
  if (error == nullptr) return;
  try {
    LogThreadException(senderClass, error->what(), platform::DemangledTypeName(typeid(*error).name()));
  } catch (...) {
  }
}

void WriteMsgErrorLog(std::string_view text) {
  try {
    std::string entry = "\nWhen: " + FormatDateTime("dd/mm/yyyy hh:nn:ss.zzz", platform::Now()) +
                        "\n" + std::string(text) + "\n";
    AppendToFile(ClientFile("MsgError.log"), entry, false);
  } catch (...) {
  }
}

std::size_t TraceWrittenCount() {
  auto& s = State();
  std::lock_guard lock(s.lock);
  return s.written;
}

void SetTraceWrittenCount(std::size_t count) {
  auto& s = State();
  std::lock_guard lock(s.lock);
  s.written = count;
}

void ShutdownTrace() {
  auto& s = State();
  std::lock_guard lock(s.lock);
  CloseTraceFile();
  std::lock_guard ringLock(s.ringLock);
  s.ring.clear();
  s.ringOn.store(false, std::memory_order_relaxed);
  s.writeIndex = 0;
}

void ReleaseTraceState() {
  ShutdownTrace();
  traceState.Release();
}

}  // namespace razadur
