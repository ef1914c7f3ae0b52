// The older generations of the trace file: ".Log" becomes ".Bak1", ".Bak1" becomes ".Bak2",
// and so on to ".Bak5", which is deleted first.
#pragma once

#include <string>

namespace razadur {

// Rotates the trace files of the folder; names are matched case-insensitively. Stops at the
// first file that cannot be renamed; a file that cannot be deleted ends only the deletion.
void RotateTraceFiles(const std::string& folder);

}  // namespace razadur
