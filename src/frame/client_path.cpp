/*
 * Holds one process-wide folder text behind a lock: SetClientPath stores it, GetClientPath hands
 * out a copy, and ClientFile joins a name to that copy.
 */
#include "frame/client_path.h"

#include <mutex>

#include "platform/paths.h"

namespace razadur {
namespace {

// Outlives static destruction: the session's destructor may still write files at unload.
struct ClientPathState {
  std::mutex lock;
  std::string path;
};

ClientPathState& State() {
  static ClientPathState* state = new ClientPathState();
  return *state;
}

}  // namespace

std::string GetClientPath() {
  std::string path;
  {
    std::lock_guard lock(State().lock);
    path = State().path;
  }
  if (path.empty()) return platform::ProgramFolder();
  // The separator is added to the copy only, so the stored text stays as it was set: "/data" comes
  // back as "/data/".
  if (path.back() != '/') path += '/';
  return path;
}

void SetClientPath(std::string_view folder) {
  std::lock_guard lock(State().lock);
  State().path = folder;
}

std::string ClientFile(std::string_view name) { return platform::JoinPath(GetClientPath(), name); }

}  // namespace razadur
