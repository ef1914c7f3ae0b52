// The frame of every export: the exception guard that turns any failure into 99 with the
// last-error record, and the session and logon test.
#pragma once

#include <cstring>
#include <exception>
#include <string_view>
#include <typeinfo>

#include "razadur.h"

namespace razadur {

// Records the last error, the ring entry and the trace line; returns 99.
int HandleUnexpectedError(std::string_view routine, std::string_view message,
                          std::string_view className);

// No session: 1; session without a logged-on user: 4; else 0.
int CheckAPIStatus();
// No session: 1; else 0.
int CheckSession();

template <class Body>
int GuardedExport(std::string_view routine, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& error) {
    return HandleUnexpectedError(routine, error.what(), typeid(error).name());
  } catch (...) {
    return HandleUnexpectedError(routine, "Unknown exception", "Unknown");
  }
}

// The guard of an export that fills a caller record: a failure also zeroes the record.
template <class Body>
int GuardedExportZeroing(std::string_view routine, void* record, std::size_t size,
                         Body&& body) noexcept {
  const int result = GuardedExport(routine, std::forward<Body>(body));
  if (result == NQ_UNEXPECTED_ERROR && record != nullptr) std::memset(record, 0, size);
  return result;
}

template <class Body>
void GuardedProcedure(std::string_view routine, Body&& body) noexcept {
  GuardedExport(routine, [&] {
    body();
    return 0;
  });
}

}  // namespace razadur
