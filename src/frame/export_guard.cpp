/*
 * Turns a trapped exception into a stored error record plus trace entries, and answers whether a
 * session exists and is logged on. Both checks read Session() afresh at each call and change
 * nothing.
 */
#include "frame/export_guard.h"

#include <mutex>
#include <string>

#include "frame/last_error.h"
#include "frame/session.h"
#include "frame/trace.h"

namespace razadur {

int HandleUnexpectedError(std::string_view routine, std::string_view message,
                          std::string_view className) {
  // The guards are noexcept and call this from a catch block, so an exception leaving here would
  // end the process; the code is returned even when recording fails.
  try {
    ErrorRecord record;
    record.sender = "TClassAPI";
    record.message = message;
    record.className = className;
    record.time = platform::Now();
    StoreLastError(record);
    TraceRoutine(RingLevel::Exit, routine, "Unexpected Error - call aborted");
    TraceLine(std::string(routine) + "Unexpected Error - call aborted. Error: " + std::string(message));
  } catch (...) {
  }
  return NQ_UNEXPECTED_ERROR;
}

int CheckAPIStatus() {
  TClassAPI* session = Session();
  if (session == nullptr) return NQ_NOT_INITIALISED;
  if (!session->LoggedOn) return NQ_NOT_LOGGED_ON;
  return NQ_SUCCESS;
}

int CheckSession() { return Session() == nullptr ? NQ_NOT_INITIALISED : NQ_SUCCESS; }

}  // namespace razadur
