/*
 * Checks how a shared slot gives up its value while readers may still hold copies. Tracked records
 * the freeing thread, which shows who dropped the last reference. Retire empties the slot, waits
 * up to a limit for the readers, and hands the value back with a flag saying whether they had
 * finished.
 */
#include "base/shared_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/event.h"

namespace razadur {
namespace {

using namespace std::chrono_literals;

// Records the thread that frees it.
struct Tracked {
  explicit Tracked(std::atomic<std::thread::id>& freedOn) : freedOn(freedOn) {}
  ~Tracked() { freedOn = std::this_thread::get_id(); }
  std::atomic<std::thread::id>& freedOn;
};

TEST(SharedSlotTest, RetireWaitsForTheReaderAndFreesOnTheRetiringThread) {
  std::atomic<std::thread::id> freedOn;
  TSharedSlot<Tracked> slot;
  slot = std::make_shared<Tracked>(freedOn);
  platform::Event holding(true, false);
  platform::Event letGo(true, false);
  std::thread reader([&] {
    auto copy = slot.load();
    holding.Set();
    letGo.Wait();
    copy.reset();
  });
  // Without this wait Retire could run before the reader has its copy, and there would be nothing
  // to wait for.
  holding.Wait();
  std::thread release([&] {
    std::this_thread::sleep_for(50ms);
    letGo.Set();
  });
  TSharedSlot<Tracked>::Retired retired = slot.Retire(10s);
  EXPECT_TRUE(retired.unused);
  EXPECT_TRUE(letGo.IsSet()) << "returned before the reader let go";
  EXPECT_EQ(slot.load(), nullptr);
  retired.value.reset();
  EXPECT_EQ(freedOn.load(), std::this_thread::get_id());
  reader.join();
  release.join();
}

TEST(SharedSlotTest, AReaderHeldPastTheLimitFreesTheValueWhenItLetsGo) {
  std::atomic<std::thread::id> freedOn;
  TSharedSlot<Tracked> slot;
  slot = std::make_shared<Tracked>(freedOn);
  auto copy = slot.load();
  TSharedSlot<Tracked>::Retired retired = slot.Retire(10ms);
  EXPECT_FALSE(retired.unused);
  retired.value.reset();
  // A default thread id means the destructor has not run: the copy still keeps the value alive.
  EXPECT_EQ(freedOn.load(), std::thread::id()) << "freed under a reader";
  std::thread last([&] { copy.reset(); });
  const std::thread::id lastID = last.get_id();
  last.join();
  EXPECT_EQ(freedOn.load(), lastID);
}

TEST(SharedSlotTest, RetireWithAnExpectedValueLeavesAReplacedSlotAlone) {
  std::atomic<std::thread::id> freedOn;
  TSharedSlot<Tracked> slot;
  slot = std::make_shared<Tracked>(freedOn);
  auto old = slot.load();
  slot = std::make_shared<Tracked>(freedOn);
  // The expected value no longer matches the slot, so nothing is retired and the newer value
  // stays.
  EXPECT_EQ(slot.Retire(10ms, std::move(old)).value, nullptr);
  EXPECT_NE(slot.load(), nullptr);
  auto current = slot.load();
  EXPECT_NE(slot.Retire(10s, std::move(current)).value, nullptr);
  EXPECT_EQ(slot.load(), nullptr);
}

}  // namespace
}  // namespace razadur
