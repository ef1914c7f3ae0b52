#include "session/callback_thread.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "session/callback_delivery.h"
#include "base/callback_queue.h"
#include "base/callback_registry.h"
#include "base/trace.h"
#include "platform/process_state.h"

namespace razadur {
namespace {

constexpr const char* kRoutine = "!TCallbackThread.Execute";
// How long the thread watches the queue after a drain before it sleeps: records that come
// faster than this (an order entered, its reports) find it awake, and their producers, the
// caller's order entry among them, are spared the wake-up and the switch to this thread.
constexpr std::chrono::microseconds kAwakeWindow{100};

thread_local bool onCallbackThread = false;

class TCallbackThread {
 public:
  TCallbackThread() : thread_([this] { Execute(); }) {}
  ~TCallbackThread() {
    if (thread_.joinable()) thread_.join();
  }
  TCallbackThread(const TCallbackThread&) = delete;
  TCallbackThread& operator=(const TCallbackThread&) = delete;

  void Terminate() {
    terminated_ = true;
    AddCallback(kNoCallback);
  }

 private:
  void Execute() {
    onCallbackThread = true;
    TraceRoutine(RingLevel::Start, kRoutine, "Started");
    while (!terminated_) {
      try {
        RunOnce();
      } catch (const std::exception& error) {
        LogThreadException("TCallbackThread", &error);
      } catch (...) {
        LogThreadException("TCallbackThread", "Unknown exception");
      }
    }
    TraceRoutine(RingLevel::Exit, kRoutine, "Finished");
  }

  // One wait and one drain of the queue.
  void RunOnce() {
    platform::Event& wake = CallbackWakeEvent();
    wake.WaitSpinning(kAwakeWindow);
    if (terminated_) return;
    for (;;) {
      // Reset before the take: a record queued from now on leaves the event set.
      wake.Reset();
      std::optional<TCallbackRec> record = TakeCallback();
      if (!record) return;
      DeliverCallback(*record);
    }
  }

  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

struct ThreadControl {
  std::mutex lock;
  std::unique_ptr<TCallbackThread> thread;
};

constinit platform::ProcessState<ThreadControl> threadControl;

ThreadControl& Control() { return threadControl.Get(); }

}  // namespace

void StartCallbackThread() {
  auto& control = Control();
  std::lock_guard lock(control.lock);
  if (!control.thread) control.thread = std::make_unique<TCallbackThread>();
}

void StopCallbackThread() {
  if (!OnCallbackThread()) {
    std::unique_ptr<TCallbackThread> stopping;
    {
      std::lock_guard lock(Control().lock);
      stopping = std::move(Control().thread);
    }
    if (stopping) {
      stopping->Terminate();
      stopping.reset();  // joins
    }
  }
  // Records of the ended session never reach the next one.
  ClearCallbacks();
}

bool CallbackThreadRunning() {
  std::lock_guard lock(Control().lock);
  return Control().thread != nullptr;
}

bool OnCallbackThread() { return onCallbackThread; }

void ReleaseCallbackState() {
  // Unloaded from inside a callback: the thread cannot be joined from itself, so it stays.
  if (OnCallbackThread()) return;
  StopCallbackThread();
  threadControl.Release();
  ReleaseCallbackQueue();
  ReleaseCallbackRegistry();
}

}  // namespace razadur
