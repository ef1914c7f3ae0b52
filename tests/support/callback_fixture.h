// A clean callback area for each test: no session, no callback thread, nothing registered or
// queued, trace written to a fresh client folder. Procedures record what they receive.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/callback_queue.h"
#include "base/callback_registry.h"
#include "session/callback_thread.h"
#include "base/client_path.h"
#include "base/debug_switches.h"
#include "session/session.h"
#include "base/trace.h"
#include "razadur.h"
#include "support/test_support.h"

namespace razadur::testing {

struct DeliveredCallback {
  std::int32_t kind;
  std::vector<std::byte> payload;  // the first 128 bytes
  std::thread::id thread;
  std::string text(std::size_t offset) const {
    return std::string(reinterpret_cast<const char*>(payload.data()) + offset);
  }
};

class Deliveries {
 public:
  static Deliveries& Instance() {
    static Deliveries instance;
    return instance;
  }
  void Record(std::int32_t kind, const void* payload) {
    DeliveredCallback entry{kind, {}, std::this_thread::get_id()};
    if (payload != nullptr) {
      const auto* bytes = static_cast<const std::byte*>(payload);
      entry.payload.assign(bytes, bytes + 128);
    }
    std::lock_guard lock(lock_);
    entries_.push_back(std::move(entry));
  }
  std::vector<DeliveredCallback> Entries() {
    std::lock_guard lock(lock_);
    return entries_;
  }
  // Takes what was received so far in one step: an entry recorded meanwhile stays for the next
  // take (a copy followed by a clear would drop it).
  std::vector<DeliveredCallback> Take() {
    std::lock_guard lock(lock_);
    return std::exchange(entries_, {});
  }
  std::size_t Count() {
    std::lock_guard lock(lock_);
    return entries_.size();
  }
  void Clear() {
    std::lock_guard lock(lock_);
    entries_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<DeliveredCallback> entries_;
};

template <std::int32_t Kind>
void NQ_CALL RecordProcedure(const void* payload) {
  Deliveries::Instance().Record(Kind, payload);
}

template <std::int32_t Kind>
void NQ_CALL NotifyProcedure() {
  Deliveries::Instance().Record(Kind, nullptr);
}

template <std::int32_t Kind>
nqCallbackProcedure Recorder() {
  return reinterpret_cast<nqCallbackProcedure>(&RecordProcedure<Kind>);
}

template <std::int32_t Kind>
nqCallbackProcedure Notifier() {
  return &NotifyProcedure<Kind>;
}

class CallbackAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    SetClientPath(folder_.clientPath());
  }
  void TearDown() override {
    Reset();
    ShutdownTrace();
  }

  // A session with its callback thread, as the caller gets it.
  void Initialise() {
    ASSERT_EQ(nqInitialise('T', NQ_INTERFACE_VERSION, "TEST", "1", "", 1), NQ_SUCCESS);
  }

  std::string TraceText() const {
    const std::string name = CurrentTraceFileName();
    return name.empty() ? std::string() : ReadWholeFile(name);
  }

  static std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

 private:
  static void Reset() {
    ReplaceSession(nullptr);
    StopCallbackThread();
    ClearCallbackRegistry();
    ResetDebugSwitches();
    Deliveries::Instance().Clear();
  }

  TempFolder folder_;
};

}  // namespace razadur::testing
