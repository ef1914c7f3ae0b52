// A tag=value host message's field list from its tags and values, in order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "link/tag_value_fields.h"

namespace razadur::testing {

using HostFieldPairs = std::vector<std::pair<std::string, std::string>>;

inline TFieldsList HostFields(const HostFieldPairs& pairs) {
  std::string text;
  for (const auto& [tag, value] : pairs) text += tag + "=" + value + '\x01';
  TFieldsList fields;
  fields.SetFields(text);
  return fields;
}

}  // namespace razadur::testing
