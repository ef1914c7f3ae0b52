#include "platform/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace razadur::platform {
namespace {

using namespace std::chrono_literals;

// A set that comes while the waiter still watches, or once it sleeps, ends the wait; an
// automatic-reset event is then cleared and a manual one stays set.
TEST(EventTest, SpinningWaitEndsWithTheSetAndResetsAsItsKindDoes) {
  struct Case {
    bool manualReset;
    std::chrono::microseconds window;
  };
  for (const Case& test : {Case{false, 0us}, Case{false, std::chrono::hours(1)}, Case{true, 0us},
                           Case{true, std::chrono::hours(1)}}) {
    Event event(test.manualReset, false);
    std::thread setter([&event] { event.Set(); });
    event.WaitSpinning(test.window);
    setter.join();
    EXPECT_EQ(event.IsSet(), test.manualReset) << test.window.count();
    EXPECT_EQ(event.Wait(0ms), test.manualReset) << test.window.count();
  }
}

}  // namespace
}  // namespace razadur::platform
