// Helpers shared by the tests: temporary folders and waiting for a condition with a limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace razadur::testing {

// A fresh folder under the system temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The folder as a client path, ending with '/'.
  std::string clientPath() const { return path_.string() + "/"; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Polls the condition until it holds or the limit passes; true when it held.
bool WaitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(10));

std::string ReadWholeFile(const std::string& name);

}  // namespace razadur::testing
