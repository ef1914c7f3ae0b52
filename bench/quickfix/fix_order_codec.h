// The FIX side of the host codec benchmark, over QuickFIX. Its headers use throw() lists on
// functions, so this file is compiled as C++14 apart from the benchmark.
#pragma once

#include <cstddef>
#include <string>

namespace fixside {

struct FixField {
  int tag;
  const char* value;
  std::size_t length;
};

// Builds a new-order message of the fields and serialises it (length and checksum included).
std::string BuildFixOrder(const FixField* fields, std::size_t count);
// Parses a serialised message without a data dictionary; gives the length of one field's value.
std::size_t ParseFixOrder(const std::string& text, int probeTag);

}  // namespace fixside
