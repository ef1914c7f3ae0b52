// A reference-data download of 100,000 contract dates from the simulated host over 127.0.0.1
// into a real session (nqLogOn until the download-complete callback), the save that follows
// it (the contract file, then the log-off's data file and logon record), and a new session's
// start-up load of the saved files.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "base/client_path.h"
#include "heap_counter.h"
#include "session/session.h"
#include "hostsim/logon_host.h"
#include "hostsim/order_desk.h"
#include "hostsim/reference_download.h"
#include "hostsim/sim_server.h"
#include "link/link_session.h"
#include "model/background_free.h"
#include "model/contract_queue.h"
#include "model/order_queue.h"
#include "platform/corvalinx_library.h"
#include "platform/paths.h"
#include "razadur.h"
#include "support/simulated_order.h"

namespace razadur {
namespace {

constexpr int kContracts = 100000;
constexpr const char* kUser = "trader1";
constexpr const char* kPassword = "Clear9Secret";
constexpr std::chrono::seconds kLimit{60};

// 4 exchanges of 25 commodities, each with 27 futures of 36 options and a strategy: 1,000
// contract dates a commodity.
hostsim::ReferenceDownloadConfig DownloadConfig() {
  hostsim::ReferenceDownloadConfig config;
  config.exchanges = 4;
  config.commoditiesPerExchange = 25;
  config.futuresPerCommodity = 27;
  config.optionsPerFuture = 36;
  return config;
}

std::atomic<int> downloadsComplete{0};
void NQ_CALL OnDownloadComplete() { downloadsComplete += 1; }
void NQ_CALL IgnoreNotice() {}
void NQ_CALL IgnoreRecord(const void*) {}

// Polls until the condition holds; false when the limit passed first.
bool PollUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + kLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// libCorvalinx.so is built beside libRAZADUR.so, one folder above the benchmark programs.
std::unique_ptr<platform::CorvalinxLibrary> LoadCorvalinx() {
  const std::string program = platform::ProgramFolder();
  const std::string above = std::filesystem::path(program).parent_path().parent_path().string() + "/";
  for (const std::string& folder : {program, above}) {
    auto library = std::make_unique<platform::CorvalinxLibrary>(folder);
    if (library->HasPasswordEncryption()) return library;
  }
  return nullptr;
}

// The simulated host and price feed, and a client folder of its own for the data files.
class DownloadRig {
 public:
  DownloadRig() {
    folder_ = std::filesystem::temp_directory_path() /
              ("razadur_download_bench_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder_);
    SetClientPath(folder_.string() + "/");
    logonHost_.AddUser(kUser, kPassword);
    logonHost_.SetKeyReply(hostsim::LogonHost::KeyReply::WithKey, "SIMKEY-7f3a9");
    logonHost_.SetAcceptFields({{"TA", "ACCOUNT0"}, {"Txt", "Welcome"}, {"Flg", "05C000000"}});
    logonHost_.SetDownload(hostsim::BuildReferenceDownload(DownloadConfig()));
    logonHost_.SetFreshGrants(5001, 20);
  }
  ~DownloadRig() {
    nqLogOff();
    SetClientPath("");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  DownloadRig(const DownloadRig&) = delete;
  DownloadRig& operator=(const DownloadRig&) = delete;

  bool HasFile(const char* name) const { return std::filesystem::exists(folder_ / name); }
  std::uintmax_t Size(const char* name) const { return std::filesystem::file_size(folder_ / name); }
  void RemoveDataFiles() const {
    for (const char* name : {"NorqInfo.dat", "NorqCont.dat", "logon.dat"}) std::filesystem::remove(folder_ / name);
  }

  // A new session (loading whatever the folder holds) linked to the host; an error text or empty.
  std::string StartSession() {
    nqLogOff();
    if (nqInitialise('T', NQ_INTERFACE_VERSION, "BENCH", "1.0", "", 0) != NQ_SUCCESS) return "nqInitialise failed";
    const auto record = reinterpret_cast<nqCallbackProcedure>(&IgnoreRecord);
    if (nqRegisterCallback(nqLogonStatus, &IgnoreNotice) != NQ_SUCCESS ||
        nqRegisterCallback(nqForcedLogout, &IgnoreNotice) != NQ_SUCCESS ||
        nqRegisterLinkStateCallback(nqHostLinkStateChange, record) != NQ_SUCCESS ||
        nqRegisterCallback(nqDataDLComplete, &OnDownloadComplete) != NQ_SUCCESS) {
      return "callback registration failed";
    }
    nqSetHostAddress("127.0.0.1", hostServer_.portText().c_str());
    nqSetPriceAddress("127.0.0.1", priceServer_.portText().c_str());
    Session()->SSLLibrary = LoadCorvalinx();
    if (!Session()->SSLLibrary) return "libCorvalinx.so not found";
    if (nqReady() != NQ_SUCCESS) return "nqReady failed";
    if (!PollUntil([] { return Session()->GetEncryption() != "NONE"; })) return "no handshake reply";
    return {};
  }

  // Logs on and waits for the download-complete callback; an error text or empty.
  std::string LogOnAndDownload() {
    TLogonRec logon{};
    std::strcpy(logon.UserName, kUser);
    std::strcpy(logon.Password, kPassword);
    logon.FullDownload = 'N';
    logon.ClientReport = 'N';
    const int before = downloadsComplete;
    if (nqLogOn(&logon) != NQ_SUCCESS) return "nqLogOn failed";
    if (!PollUntil([&] { return downloadsComplete > before; })) return "the download did not complete";
    return {};
  }

  // An order entered and answered working by the host, as a trading day leaves one: files
  // without an order book are not loaded. An error text or empty.
  std::string PlaceWorkingOrder() {
    if (!PollUntil([] { return LinkConnected(*Session(), TPriceSource::psPriceFeed); })) return "no price link";
    TNewOrderRec order = testing::SimulatedLimitOrder('B', 1, "100");
    char id[11] = {};
    if (nqAddOrder(&order, id) != NQ_SUCCESS) return "nqAddOrder failed";
    const bool working = PollUntil([&id] {
      TClassAPI& session = *Session();
      std::lock_guard lock(session.ModelLock);
      const TOrderItem* current = session.OrderQ->GetCurrentOrder(id);
      return current != nullptr && current->OrderStatus == TOrderStatus::osWorking;
    });
    return working ? std::string() : "the order was not answered working";
  }

  // Once the download is complete: the contract file, then the log-off's save.
  std::string SaveAndLogOff() {
    if (!PollUntil([this] { return HasFile("NorqCont.dat"); })) return "the contract file was not written";
    if (nqLogOff() != NQ_SUCCESS) return "nqLogOff failed";
    return HasFile("NorqInfo.dat") ? std::string() : "the data file was not written";
  }

 private:
  std::filesystem::path folder_;
  hostsim::SimServer hostServer_{"host"};
  hostsim::SimServer priceServer_{"price"};
  hostsim::LogonHost logonHost_{hostServer_, &priceServer_};
  hostsim::OrderDesk desk_{hostServer_};
};

// Seconds per iteration over the goal's seconds: at most 1 meets the goal.
void ReportGoal(benchmark::State& state, double seconds, double goalSeconds) {
  state.counters["time/goal"] =
      seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)) / goalSeconds;
}

using Stopwatch = std::chrono::steady_clock;

double SecondsSince(Stopwatch::time_point start) {
  return std::chrono::duration<double>(Stopwatch::now() - start).count();
}

// Bytes of the process resident in memory, counted page by page: the kernel's running total
// (statm) is summed per processor and can lag behind pages given back a moment ago.
double ResidentBytes() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string name;
  double kib = 0;
  while (rollup >> name) {
    if (name == "Rss:" && rollup >> kib) return kib * 1024;
    rollup.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  std::ifstream statm("/proc/self/statm");
  double pages = 0;
  double resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

bool CheckConfig(benchmark::State& state) {
  if (hostsim::DownloadContractCount(DownloadConfig()) == kContracts) return true;
  state.SkipWithError("the download does not hold 100,000 contracts");
  return false;
}

bool Failed(benchmark::State& state, const std::string& error) {
  if (error.empty()) return false;
  state.SkipWithError(error.c_str());
  return true;
}

// What the session holds after a real download and the contract file's write, resident:
// goal 600 bytes a contract. Runs first, in a process that has downloaded nothing yet.
void BM_MemoryAfterDownload(benchmark::State& state) {
  if (!CheckConfig(state)) return;
  DownloadRig rig;
  for (auto _ : state) {
    if (Failed(state, rig.StartSession())) break;
    // Free pages that the set-up left resident go back first, so that the library's own
    // return of free pages after the download cannot count them as its saving.
    malloc_trim(0);
    const double before = ResidentBytes();
    const std::int64_t heapBefore = heapBytes.load();
    if (Failed(state, rig.LogOnAndDownload())) break;
    // The write is over (its buffers freed) once the file is there and the flag is down.
    if (!PollUntil([&rig] { return rig.HasFile("NorqCont.dat") && !Session()->ContractsWriting; })) {
      state.SkipWithError("the contract file was not written");
      break;
    }
    const double perContract = (ResidentBytes() - before) / kContracts;
    state.counters["resident_per_contract"] = perContract;
    state.counters["heap_per_contract"] = static_cast<double>(heapBytes.load() - heapBefore) / kContracts;
    state.counters["bytes/goal"] = perContract / 600;
    nqLogOff();
  }
}
BENCHMARK(BM_MemoryAfterDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// nqLogOn until the download-complete callback, with every contract in the model.
void BM_DownloadFromHost(benchmark::State& state) {
  if (!CheckConfig(state)) return;
  DownloadRig rig;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.RemoveDataFiles();
    if (Failed(state, rig.StartSession())) break;
    // The previous session's contracts are freed before the download is timed, not beside it.
    JoinBackgroundFrees();
    state.ResumeTiming();
    const auto start = Stopwatch::now();
    if (Failed(state, rig.LogOnAndDownload())) break;
    seconds += SecondsSince(start);
    state.PauseTiming();
    std::int32_t count = 0;
    if (nqCountContracts(&count) != NQ_SUCCESS || count != kContracts) {
      state.SkipWithError("the model does not hold every contract");
      break;
    }
    if (Failed(state, rig.SaveAndLogOff())) break;
    state.ResumeTiming();
  }
  ReportGoal(state, seconds, 0.5);
  state.SetItemsProcessed(state.iterations() * kContracts);
}
BENCHMARK(BM_DownloadFromHost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// From the download-complete callback: the contract file written, then nqLogOff saving the
// data file and the logon record.
void BM_SaveAfterDownload(benchmark::State& state) {
  if (!CheckConfig(state)) return;
  DownloadRig rig;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.RemoveDataFiles();
    if (Failed(state, rig.StartSession()) || Failed(state, rig.LogOnAndDownload())) break;
    state.ResumeTiming();
    const auto start = Stopwatch::now();
    if (Failed(state, rig.SaveAndLogOff())) break;
    seconds += SecondsSince(start);
  }
  ReportGoal(state, seconds, 0.15);
  if (rig.HasFile("NorqCont.dat") && rig.HasFile("NorqInfo.dat")) {
    state.counters["contract_bytes"] = static_cast<double>(rig.Size("NorqCont.dat"));
    state.counters["info_bytes"] = static_cast<double>(rig.Size("NorqInfo.dat"));
  }
  state.SetItemsProcessed(state.iterations() * kContracts);
}
BENCHMARK(BM_SaveAfterDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// nqInitialise on the saved files until every contract is in the queue.
void BM_LoadAfterDownload(benchmark::State& state) {
  if (!CheckConfig(state)) return;
  DownloadRig rig;
  if (Failed(state, rig.StartSession()) || Failed(state, rig.LogOnAndDownload()) ||
      Failed(state, rig.PlaceWorkingOrder()) || Failed(state, rig.SaveAndLogOff())) {
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Stopwatch::now();
    if (nqInitialise('T', NQ_INTERFACE_VERSION, "BENCH", "1.0", "", 0) != NQ_SUCCESS) {
      state.SkipWithError("nqInitialise failed");
      break;
    }
    TClassAPI& session = *Session();
    if (!PollUntil([&] { return !session.ContractsReading; })) {
      state.SkipWithError("the contract file was not read");
      break;
    }
    seconds += SecondsSince(start);
    state.PauseTiming();
    const bool whole =
        session.RepositoryValid && session.ContractQ->Count() == kContracts && session.OrderQ->Count() == 1;
    nqLogOff();
    // The session's contracts are freed before the next start-up is timed, not beside it.
    JoinBackgroundFrees();
    state.ResumeTiming();
    if (!whole) {
      state.SkipWithError("the files did not load whole");
      break;
    }
  }
  ReportGoal(state, seconds, 0.15);
  state.SetItemsProcessed(state.iterations() * kContracts);
}
BENCHMARK(BM_LoadAfterDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace razadur
