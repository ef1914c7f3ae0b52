// File operations the trace and error logs need beyond the standard library.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace razadur::platform {

// Creates the file for writing; nullptr when it exists already or cannot be created.
std::FILE* CreateFileExclusive(const std::string& name);
// Names (without folder) of the regular files in the folder; empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);
// Renames without replacing an existing file; false when the rename failed.
bool RenameNoReplace(const std::string& from, const std::string& to);
bool FileExists(const std::string& name);
// Deletes a file; false when it could not be deleted.
bool DeleteFile(const std::string& name);

}  // namespace razadur::platform
