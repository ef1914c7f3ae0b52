/*
 * Reads a payload in two passes: first into an ordered list of tag and value pairs, then into
 * plain fields and blocks by following the group markers. Repeated tags and field order are kept.
 */
#include "hostsim/wholesale_blocks.h"

namespace hostsim {
namespace {

constexpr const char* kOrderGroup = "2";
constexpr const char* kLegGroup = "0";

}  // namespace

TagValues SplitTagValues(const std::string& payload) {
  TagValues fields;
  std::size_t start = 0;
  while (start < payload.size()) {
    std::size_t end = payload.find('\x01', start);
    if (end == std::string::npos) end = payload.size();
    const std::size_t equals = payload.find('=', start);
    // The search can run on into a later field, so an equals sign at or past end does not count.
    if (equals != std::string::npos && equals < end) {
      fields.emplace_back(payload.substr(start, equals - start), payload.substr(equals + 1, end - equals - 1));
    }
    start = end + 1;
  }
  return fields;
}

WholesaleBlocks SplitWholesaleBlocks(const TagValues& fields) {
  WholesaleBlocks blocks;
  // Points into a blocks vector, which grows only while this is null, so reallocation cannot leave
  // it dangling.
  TagValues* open = nullptr;
  std::string openGroup;
  for (const auto& field : fields) {
    const auto& [tag, value] = field;
    if (open == nullptr && tag == "<SG" && (value == kOrderGroup || value == kLegGroup)) {
      auto& list = value == kOrderGroup ? blocks.orders : blocks.legs;
      list.emplace_back();
      open = &list.back();
      openGroup = value;
    } else if (open != nullptr && tag == "EG>" && value == openGroup) {
      open = nullptr;
    } else if (open != nullptr) {
      open->push_back(field);
    } else {
      blocks.plain.push_back(field);
    }
  }
  return blocks;
}

}  // namespace hostsim
