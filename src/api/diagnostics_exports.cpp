// Exports of the result-code table, the last error and the debug switches.
#include <string>

#include "base/caller_text.h"
#include "base/debug_switches.h"
#include "api/export_guard.h"
#include "base/last_error.h"
#include "base/result_codes.h"
#include "base/trace.h"
#include "razadur.h"

using namespace razadur;

extern "C" {

NQ_EXPORT const char* NQ_CALL nqGetErrorMessage(int32_t code) { return ResultText(code); }

NQ_EXPORT int32_t NQ_CALL nqDumpLastError(void) {
  try {
    const auto record = LastError();
    // No recorded error and an exception while writing one both give NQ_GENERIC_ERROR, so the
    // caller cannot tell them apart.
    if (!record) return NQ_GENERIC_ERROR;
    WriteErrorRecord(*record);
    return NQ_SUCCESS;
  } catch (...) {
    return NQ_GENERIC_ERROR;
  }
}

NQ_EXPORT void NQ_CALL nqEnable(int32_t mask) {
  // The cast keeps the bit pattern, so a mask of -1 names all 32 bits.
  GuardedProcedure("nqEnable", [&] { EnableDebugSwitches(static_cast<std::uint32_t>(mask)); });
}

NQ_EXPORT void NQ_CALL nqDisable(int32_t mask) {
  GuardedProcedure("nqDisable", [&] { DisableDebugSwitches(static_cast<std::uint32_t>(mask)); });
}

// The text is read within NQ_LOG_STRING_WIDTH and prefixed to set it apart from the library's own
// lines. With no result to return, an exception is dropped silently.
NQ_EXPORT void NQ_CALL nqLogString(const char* text) {
  try {
    std::string line = "External Log: ";
    line += CallerText(text, NQ_LOG_STRING_WIDTH);
    TraceLine(line);
  } catch (...) {
  }
}

}  // extern "C"
