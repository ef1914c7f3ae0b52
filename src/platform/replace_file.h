// Crash-safe file writing: the bytes go to a temporary file in the same folder, which is
// flushed to disk and renamed over the target, so a failed write keeps the previous file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace razadur::platform {

// Tests: given the target and the size of a write, the number of bytes that reach the
// temporary file before the write stops, as a killed process or a full disk would leave it
// (the temporary file stays and the target is untouched). Empty: no fault.
using ReplaceFileFault = std::function<std::size_t(const std::string& fileName, std::size_t size)>;

// True when the file now holds exactly the bytes.
bool ReplaceFileContents(const std::string& fileName, std::string_view bytes, const ReplaceFileFault& fault = {});

}  // namespace razadur::platform
