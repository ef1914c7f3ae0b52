/*
 * Ages a folder's trace files by changing their extensions one generation at a time, from the
 * oldest to the newest, so that each name is vacated before the next file needs it.
 */
#include "base/trace_rotation.h"

#include <array>
#include <string_view>

#include "base/number_text.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace razadur {
namespace {

constexpr std::string_view kTracePrefix = "NORQDLLTRACE";

// The length check keeps the subtraction below from wrapping and the prefix from overlapping the
// extension: a ".Log" name needs at least 12 + 4 = 16 characters.
bool IsTraceFile(std::string_view name, std::string_view extension) {
  if (name.size() < kTracePrefix.size() + extension.size()) return false;
  return ToUpper(name.substr(0, kTracePrefix.size())) == kTracePrefix &&
         ToUpper(name.substr(name.size() - extension.size())) == ToUpper(extension);
}

}  // namespace

void RotateTraceFiles(const std::string& folder) {
  for (const auto& name : platform::ListFolder(folder)) {
    if (IsTraceFile(name, ".Bak5") && !platform::DeleteFile(platform::JoinPath(folder, name))) {
      break;
    }
  }
  struct Step {
    std::string_view from;
    std::string_view to;
  };
  // The order matters: run the other way, one call would carry a ".Log" file through every step to
  // ".Bak5".
  constexpr std::array<Step, 5> kSteps = {{{".Bak4", ".Bak5"},
                                           {".Bak3", ".Bak4"},
                                           {".Bak2", ".Bak3"},
                                           {".Bak1", ".Bak2"},
                                           {".Log", ".Bak1"}}};
  for (const auto& step : kSteps) {
    for (const auto& name : platform::ListFolder(folder)) {
      if (!IsTraceFile(name, step.from)) continue;
      const std::string renamed = name.substr(0, name.size() - step.from.size()) + std::string(step.to);
      if (!platform::RenameNoReplace(platform::JoinPath(folder, name),
                                     platform::JoinPath(folder, renamed))) {
        return;
      }
    }
  }
}

}  // namespace razadur
