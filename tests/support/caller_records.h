// Caller records as a test hands them over: filled with a marker byte, so that what an export
// leaves untouched or zeroes shows.
#pragma once

#include <cstddef>
#include <cstring>

namespace razadur::testing {

template <class Record>
Record Filled() {
  Record record;
  std::memset(&record, 0x5A, sizeof(record));
  return record;
}

template <class Record>
bool AllZero(const Record& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof(record); ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

}  // namespace razadur::testing
