// The exception guard of every export and thread body: any failure becomes 99 with the
// last-error record, the ring entry and the trace line.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

#include "base/record_helpers.h"
#include "razadur.h"

namespace razadur {

// Records the last error, the ring entry and the trace line; returns 99.
int HandleUnexpectedError(std::string_view routine, std::string_view message,
                          std::string_view className);

// The readable class name of an exception, for the last-error record.
std::string ExceptionClassName(const std::exception& error);

template <class Body>
int GuardedExport(std::string_view routine, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& error) {
    return HandleUnexpectedError(routine, error.what(), ExceptionClassName(error));
  } catch (...) {
    return HandleUnexpectedError(routine, "Unknown exception", "Unknown");
  }
}

// The guard of an export that fills a caller record: a failure also zeroes the record.
template <class Body>
int GuardedExportZeroing(std::string_view routine, void* record, std::size_t size,
                         Body&& body) noexcept {
  const int result = GuardedExport(routine, std::forward<Body>(body));
  if (result == NQ_UNEXPECTED_ERROR) SafeZeroMemory(record, size);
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
