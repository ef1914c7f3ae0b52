// The client path: the folder of every file the library writes.
#pragma once

#include <string>
#include <string_view>

namespace razadur {

// The folder set by nqSetClientPath, else the host program's folder; ends with '/'.
std::string GetClientPath();
void SetClientPath(std::string_view folder);
// Frees the stored path (unload).
void ReleaseClientPath();
// A file of the client path.
std::string ClientFile(std::string_view name);

}  // namespace razadur
