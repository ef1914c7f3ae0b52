#include "frame/client_path.h"

#include <mutex>

#include "platform/paths.h"

namespace razadur {
namespace {

std::mutex pathLock;
std::string clientPath;

}  // namespace

std::string GetClientPath() {
  std::string path;
  {
    std::lock_guard lock(pathLock);
    path = clientPath;
  }
  if (path.empty()) return platform::ProgramFolder();
  if (path.back() != '/') path += '/';
  return path;
}

void SetClientPath(std::string_view folder) {
  std::lock_guard lock(pathLock);
  clientPath = folder;
}

std::string ClientFile(std::string_view name) { return platform::JoinPath(GetClientPath(), name); }

}  // namespace razadur
