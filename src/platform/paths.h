// File-system facts the library needs: its own folder, the host program's folder, joining names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace razadur::platform {

// Full file name of the loaded library (or of the program when linked statically).
std::string ModuleFileName();
// Load address of the library image.
std::uintptr_t ModuleBaseAddress();
// Name of the exported function that holds the address; empty when the platform cannot tell.
std::string SymbolNameAt(std::uintptr_t address);
// Readable form of a type name as typeid gives it.
std::string DemangledTypeName(const char* name);
// Folder of the library, with a trailing '/'.
std::string ModuleFolder();
// Folder of the host program, with a trailing '/'.
std::string ProgramFolder();
// Joins a folder and a file name with exactly one '/'.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace razadur::platform
