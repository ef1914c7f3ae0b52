/*
 * Finds the folders of this module and of the host program through the dynamic loader and
 * /proc/self/exe, and does small work on paths and symbol names. Folder results end with '/', and
 * an unknown location becomes "./", so a file name can be appended to either.
 */
#include "platform/paths.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace razadur::platform {
namespace {

// Only the address counts: it lies in the image that holds this code, so dladdr names that image
// whoever the caller is.
int AddressInThisModule = 0;

std::string FolderOf(const std::string& file) {
  const auto slash = file.rfind('/');
  if (slash == std::string::npos) return "./";
  return file.substr(0, slash + 1);
}

}  // namespace

std::string ModuleFileName() {
  Dl_info info{};
  if (dladdr(&AddressInThisModule, &info) != 0 && info.dli_fname != nullptr &&
      info.dli_fname[0] == '/') {
    return info.dli_fname;
  }
  // Linked into the program itself: dladdr names the program, possibly relatively.
  std::array<char, 4096> buffer{};
  // readlink writes no NUL, so the returned length alone marks the end of the path.
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::uintptr_t ModuleBaseAddress() {
  Dl_info info{};
  if (dladdr(&AddressInThisModule, &info) == 0) return 0;
  return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

std::string SymbolNameAt(std::uintptr_t address) {
  Dl_info info{};
  if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0 ||
      info.dli_sname == nullptr) {
    return {};
  }
  return info.dli_sname;
}

std::string DemangledTypeName(const char* name) {
  if (name == nullptr) return {};
  int status = 0;
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  // A name that cannot be demangled comes back unchanged. Otherwise the buffer comes from malloc
  // and is freed after the copy.
  if (readable == nullptr) return name;
  std::string result = status == 0 ? readable : name;
  std::free(readable);
  return result;
}

std::string ModuleFolder() { return FolderOf(ModuleFileName()); }

std::string ProgramFolder() {
  std::array<char, 4096> buffer{};
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return "./";
  return FolderOf(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string result(folder);
  // An empty folder adds no '/', which would turn a relative name into one at the root.
  if (!result.empty() && result.back() != '/') result += '/';
  result += name;
  return result;
}

}  // namespace razadur::platform
