// The simulated host's reading of a wholesale order message (3310): the fields outside any
// group, the orders' blocks of group 2 and the leg fills' blocks of group 0, each block the
// fields between its "<SG" and "EG>" markers.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace hostsim {

using TagValues = std::vector<std::pair<std::string, std::string>>;

struct WholesaleBlocks {
  TagValues plain;
  std::vector<TagValues> orders;
  std::vector<TagValues> legs;
};

// The fields of a tag=value payload in order; a field without '=' is skipped.
TagValues SplitTagValues(const std::string& payload);

// A block without its end marker ends with the message; a start marker of another group, or
// one inside a block, is kept as an ordinary field.
WholesaleBlocks SplitWholesaleBlocks(const TagValues& fields);
inline WholesaleBlocks SplitWholesaleBlocks(const std::string& payload) {
  return SplitWholesaleBlocks(SplitTagValues(payload));
}

}  // namespace hostsim
