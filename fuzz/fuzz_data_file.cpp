// The start-up load of "NorqInfo.dat" on arbitrary bytes behind a good header: every section
// in the file's order (orders with their histories, fills applied to positions, messages,
// reports, margin ratings) and the logon stamp, then the save of what was loaded at the
// session's end. The contract file holds no contracts, so a good load is kept (and marked
// unusable) instead of being reset. Any outcome but a load that is kept or refused is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/client_path.h"
#include "model/index_list.h"
#include "session/session.h"

namespace {

// The folder of this run's files, removed when the run ends.
char folderName[] = "/tmp/fuzz_data_file_XXXXXX";

const std::string& Folder() {
  static const std::string folder = [] {
    if (mkdtemp(folderName) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(folderName); });
    return std::string(folderName) + "/";
  }();
  return folder;
}

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream file(Folder() + name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace razadur;
  static const bool ready = [] {
    SetClientPath(Folder());
    // Header, version and a count of 0: read on the contract data thread without contracts.
    WriteFile("NorqCont.dat", DataFileHeaderText() + "\x9D\xE9\xD2\xA5\x0B" + std::string(1, '\0'));
    return true;
  }();
  (void)ready;
  WriteFile("NorqInfo.dat", DataFileHeaderText() + std::string(reinterpret_cast<const char*>(data), size));
  ReplaceSession(std::make_unique<TClassAPI>());
  TClassAPI& session = *Session();
  session.StartupRepository();
  // Logged on, the session's end saves what was loaded.
  session.LoggedOn = true;
  ReplaceSession(nullptr);
  return 0;
}
