// Crash-safe file writing: the bytes go to a temporary file in the same folder, which is
// flushed to disk and renamed over the target, so a failed write keeps the previous file.
#pragma once

#include <string>
#include <string_view>

namespace razadur::platform {

// True when the file now holds exactly the bytes.
bool ReplaceFileContents(const std::string& fileName, std::string_view bytes);

}  // namespace razadur::platform
