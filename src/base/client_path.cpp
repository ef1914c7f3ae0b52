/*
 * Holds one folder string under a lock and builds file paths from it, falling back to the
 * program's folder while none is set.
 */
#include "base/client_path.h"

#include <mutex>

#include "platform/paths.h"
#include "platform/process_state.h"

namespace razadur {
namespace {

struct ClientPathState {
  std::mutex lock;
  std::string path;
};

constinit platform::ProcessState<ClientPathState> clientPathState;

ClientPathState& State() { return clientPathState.Get(); }

}  // namespace

std::string GetClientPath() {
  // Copied under the lock, so the checks below work on a private string even if another thread
  // sets a new folder.
  std::string path;
  {
    std::lock_guard lock(State().lock);
    path = State().path;
  }
  if (path.empty()) return platform::ProgramFolder();
  if (path.back() != '/') path += '/';
  return path;
}

void SetClientPath(std::string_view folder) {
  std::lock_guard lock(State().lock);
  State().path = folder;
}

void ReleaseClientPath() { clientPathState.Release(); }

std::string ClientFile(std::string_view name) { return platform::JoinPath(GetClientPath(), name); }

}  // namespace razadur
