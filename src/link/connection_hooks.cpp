#include "link/connection_hooks.h"

#include <mutex>

namespace razadur {
namespace {

std::mutex hooksLock;
TConnectionHooks installedHooks;

}  // namespace

void SetConnectionHooks(const TConnectionHooks& hooks) {
  std::lock_guard lock(hooksLock);
  installedHooks = hooks;
}

TConnectionHooks InstalledConnectionHooks() {
  std::lock_guard lock(hooksLock);
  return installedHooks;
}

}  // namespace razadur
