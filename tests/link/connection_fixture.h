// A session with a replaceable clock for connection tests. The clock moves on by itself
// whenever a thread sleeps on it, so connect attempts (which pause a second) take no real
// seconds, and the retry wait is always 4 ticks.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "base/callback_queue.h"
#include "base/client_path.h"
#include "session/session.h"
#include "base/trace.h"
#include "link/connection.h"
#include "link/link_services.h"
#include "platform/random.h"
#include "support/manual_clock.h"
#include "support/test_support.h"

namespace razadur {

// One link-state callback: its kind and the {previous, new} codes of its payload.
using LinkState = std::tuple<int, int, int>;

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClientPath(folder.clientPath());
    ClearCallbacks();
    platform::SetRandomSource([](int low, int) { return low; });
    ReplaceSession(std::make_unique<TClassAPI>());
    session = Session();
    pump = std::thread([this] {
      while (!stopPump) {
        if (clock.Sleepers() > 0) clock.Advance(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  void TearDown() override {
    ReplaceSession(nullptr);
    stopPump = true;
    pump.join();
    platform::SetRandomSource({});
    ClearCallbacks();
    SetClientPath("");
  }

  // Every queued record taken; the link-state ones in order.
  std::vector<LinkState> TakeLinkStates() {
    std::vector<LinkState> states;
    while (auto record = TakeCallback()) {
      if (record->kind != nqHostLinkStateChange && record->kind != nqPriceStateChange) continue;
      states.emplace_back(record->kind, static_cast<int>(record->payload[0]),
                          static_cast<int>(record->payload[1]));
    }
    return states;
  }

  testing::TempFolder folder;
  testing::ManualClock clock;
  TClassAPI* session = nullptr;
  std::atomic<bool> stopPump{false};
  std::thread pump;
};

}  // namespace razadur
