// nqAddOrder to bytes on the socket: a session logged on to the simulated host (loopback, plain
// link), the order-rate throttle off, host IDs in the pool, one limit order per call. Each call
// returns once its 3301 has been written to the host socket; the time of every call is kept and
// the median and 99th percentile reported, with the median's ratio to the goal of 10 µs, and
// the calling thread's own and kernel processor time per call.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/logon_host.h"
#include "hostsim/reference_download.h"
#include "hostsim/sim_server.h"
#include "link/connection.h"
#include "platform/corvalinx_library.h"
#include "razadur.h"
#include "support/simulated_order.h"
#include "session/session.h"
#include "support/test_support.h"

namespace razadur {
namespace {

constexpr double kGoalMicroseconds = 10;
constexpr int kOrders = 20000;
constexpr const char* kUser = "bench";
constexpr const char* kPassword = "Bench9Secret";
constexpr std::chrono::seconds kLimit{30};

void NQ_CALL Ignore() {}

// Logs on to the host and waits for the price link; false when the session did not come up.
bool LogOn(hostsim::SimServer& host, hostsim::SimServer& price) {
  if (nqInitialise('T', NQ_INTERFACE_VERSION, "BENCH", "1.0", "", 1) != NQ_SUCCESS) return false;
  nqRegisterCallback(nqLogonStatus, &Ignore);
  nqRegisterCallback(nqForcedLogout, &Ignore);
  nqRegisterLinkStateCallback(nqHostLinkStateChange, &Ignore);
  nqSetHostAddress("127.0.0.1", host.portText().c_str());
  nqSetPriceAddress("127.0.0.1", price.portText().c_str());
  Session()->SSLLibrary = std::make_unique<platform::CorvalinxLibrary>(RAZADUR_LIBRARY_FOLDER);
  if (nqReady() != NQ_SUCCESS) return false;
  if (!testing::WaitFor([] { return Session()->GetEncryption() != "NONE"; }, kLimit)) return false;
  TLogonRec record{};
  std::strcpy(record.UserName, kUser);
  std::strcpy(record.Password, kPassword);
  record.FullDownload = 'N';
  record.ClientReport = 'N';
  if (nqLogOn(&record) != NQ_SUCCESS) return false;
  if (!testing::WaitFor([] { return Session()->FirstDownloadDone.load(); }, kLimit)) return false;
  // The logon requires the price link for orders.
  return testing::WaitFor(
      [] {
        const auto connection = ConnectionOf(*Session(), TPriceSource::psPriceFeed);
        return connection != nullptr && connection->Connected;
      },
      kLimit);
}

// The calling thread's processor time in microseconds: its own (user) and the kernel's on
// its behalf (system: the socket write, page faults).
struct ThreadTimes {
  double user = 0;
  double system = 0;
};

ThreadTimes ThreadTimesNow() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const auto micros = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
  };
  return {micros(usage.ru_utime), micros(usage.ru_stime)};
}

double Percentile(std::vector<double>& sorted, double fraction) {
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
  return sorted[at];
}

// The simulated host runs on the caller's machine, where a real one has its own: its threads
// are batch threads (inherited from the thread that starts them), which the order's bytes
// wake without taking the caller's processor, and while the orders are timed the host's
// thread polls its sockets without sleeping, so that the caller's write does not pay for
// waking it (on a loopback link the sender's write runs the receiving side too). The time
// measured is the library's and its own write's.
struct HostServers {
  std::unique_ptr<hostsim::SimServer> host;
  std::unique_ptr<hostsim::SimServer> price;
};

HostServers StartBatchServers() {
  HostServers servers;
  std::thread([&servers] {
    const sched_param unused{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &unused);
    servers.host = std::make_unique<hostsim::SimServer>("host");
    servers.price = std::make_unique<hostsim::SimServer>("price");
  }).join();
  return servers;
}

void BM_AddOrderToSocket(benchmark::State& state) {
  const HostServers servers = StartBatchServers();
  hostsim::SimServer& host = *servers.host;
  hostsim::SimServer& price = *servers.price;
  hostsim::LogonHost logonHost(host, &price);
  hostsim::ReferenceDownloadConfig config;
  config.exchanges = 1;
  config.commoditiesPerExchange = 1;
  config.futuresPerCommodity = 1;
  config.optionsPerFuture = 0;
  logonHost.AddUser(kUser, kPassword);
  logonHost.SetAcceptFields({{"TA", hostsim::AccountName(0)}, {"Flg", "05C000000"}});
  logonHost.SetDownload(hostsim::BuildReferenceDownload(config));
  // The pool's last IDs ask for more; one grant refills it.
  std::vector<std::string> grant;
  for (int i = 0; i < 20; ++i) grant.push_back(std::to_string(900000 + i));
  logonHost.SetGrant(grant, 0);
  if (!LogOn(host, price)) {
    state.SkipWithError("the session did not log on");
    nqLogOff();
    return;
  }
  TClassAPI& session = *Session();
  session.ThrottleEnabled = false;
  for (int i = 0; i < kOrders + 10; ++i) session.AddPreAllocatedOrderID(std::to_string(100000 + i));

  TNewOrderRec order = testing::SimulatedLimitOrder('B', 1, "101.25");
  std::vector<double> micros;
  micros.reserve(kOrders);
  char orderID[11];
  host.SetBusyReceive(true);
  const ThreadTimes before = ThreadTimesNow();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int result = nqAddOrder(&order, orderID);
    const auto end = std::chrono::steady_clock::now();
    if (result != NQ_SUCCESS) {
      state.SkipWithError(("nqAddOrder refused the order: " + std::to_string(result)).c_str());
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  const ThreadTimes after = ThreadTimesNow();
  host.SetBusyReceive(false);
  if (!micros.empty()) {
    const auto newOrders = [&host] {
      const auto frames = host.Frames();
      return static_cast<std::size_t>(
          std::count_if(frames.begin(), frames.end(), [](const auto& frame) { return frame.code == "3301"; }));
    };
    if (!testing::WaitFor([&] { return newOrders() == micros.size(); }, kLimit)) {
      state.SkipWithError("the host did not receive every order");
    }
    std::sort(micros.begin(), micros.end());
    const double median = Percentile(micros, 0.5);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["median/goal"] = median / kGoalMicroseconds;
    const auto calls = static_cast<double>(micros.size());
    state.counters["user_us"] = (after.user - before.user) / calls;
    state.counters["sys_us"] = (after.system - before.system) / calls;
  }
  nqLogOff();
}
BENCHMARK(BM_AddOrderToSocket)->Iterations(kOrders)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace razadur
