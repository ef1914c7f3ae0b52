// Diagnostics: the 500-entry call ring, the rotating trace file, the error log
// "NORQDLLerror.log" and the message error log "MsgError.log". Every writer here is
// best-effort: a failure to write is swallowed and never reaches the caller.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace razadur {

enum class RingLevel : std::uint8_t { Empty = 0,
                                      Step = 1,
                                      Start = 2,
                                      Exit = 3 };

void SetTraceRingSize(std::size_t count);
// Records one ring entry; nothing before the ring is sized.
void TraceRoutine(RingLevel level, std::string_view routine, std::string_view message);
// The same for a routine named by a literal (static storage), which the entry keeps without a
// copy, and no message.
void TraceRoutineLiteral(RingLevel level, const char* routine);
// Start and exit entries of a routine in the ring, the exit written however the routine ends.
class RingScope {
 public:
  // A routine named by a literal (static storage) is kept as it is, with no copy: the message
  // handlers open one of these for every message.
  explicit RingScope(const char* routine) : literal_(routine), routine_(routine) {
    TraceRoutineLiteral(RingLevel::Start, literal_);
  }
  explicit RingScope(std::string routine) : owned_(std::move(routine)), routine_(owned_) {
    TraceRoutine(RingLevel::Start, routine_, "");
  }
  ~RingScope() {
    if (literal_ != nullptr) {
      TraceRoutineLiteral(RingLevel::Exit, literal_);
    } else {
      TraceRoutine(RingLevel::Exit, routine_, "");
    }
  }
  RingScope(const RingScope&) = delete;
  RingScope& operator=(const RingScope&) = delete;

 private:
  const char* literal_ = nullptr;
  std::string owned_;
  std::string_view routine_;
};

// One timed line in the trace file, flushed.
void TraceLine(std::string_view text);
// The same left in the file's buffer, for a long run of lines (a contract-date change per
// downloaded contract); the next flushed line, or the file's close, writes it out.
void TraceLineUnflushed(std::string_view text);

// Holds the trace lock for a multi-part dump written with TraceWrite.
class TraceDumpLock {
 public:
  TraceDumpLock();
  ~TraceDumpLock();
  TraceDumpLock(const TraceDumpLock&) = delete;
  TraceDumpLock& operator=(const TraceDumpLock&) = delete;
};
// Writes text without a line end; the caller holds a TraceDumpLock.
void TraceWrite(std::string_view text, bool stamped);

// Masked dump of a tag=value message after its title (not masked): the user name, passwords
// and key never appear.
void TraceSentMessage(std::string_view title, std::string_view text);
// The masked form itself (base/secret_fields.h), as TraceSentMessage writes it (without
// title, time and line end).
std::string MaskMessageForTrace(std::string_view text);

// Rotates the older trace files and opens a new one with its banner (nqInitialise).
void StartTraceFile();
void CloseTraceFile();
// Starts a continuation file when the written count plus half the length passes 50,000,000.
void CheckTraceFileSize(std::size_t length);
std::string TraceFileStamp();
// Full name of the trace file in use; empty when none is open.
std::string CurrentTraceFileName();
// Whether a trace file is open, without the lock: for writers that would build a line for
// every message.
bool TraceFileOpen();

// The traceback block of the ring, oldest entry first.
std::string TraceRingDump();

struct ErrorRecord {
  std::string sender;
  std::string methodName;
  std::string message;
  std::string className;
  std::uintptr_t address = 0;
  platform::DateTime time = 0;
};
// Rewrites the error log with one record and the traceback.
void WriteErrorRecord(const ErrorRecord& record);
// Appends a blank line and the text to the error log.
void AppendErrorLog(std::string_view text);
// Appends the traceback when FlushBugBuster is on; flushes the trace file.
void FlushTraceRingToErrorLog();
// Error record for an exception that ended a thread's piece of work.
void LogThreadException(std::string_view senderClass, const std::exception* error);
void LogThreadException(std::string_view senderClass, std::string_view message,
                        std::string_view className = "Exception");
// Appends a dated entry to "MsgError.log".
void WriteMsgErrorLog(std::string_view text);

// Characters counted into the current trace file; the setter lets tests reach the split
// without writing 50,000,000 characters.
std::size_t TraceWrittenCount();
void SetTraceWrittenCount(std::size_t count);

// Clears the ring and closes the trace file (unload, and between tests).
void ShutdownTrace();
// Frees the trace lock and every trace state (unload).
void ReleaseTraceState();

}  // namespace razadur
