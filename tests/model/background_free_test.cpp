// Items freed on the background thread of the tear-down.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "model/background_free.h"

namespace razadur {
namespace {

std::atomic<int> freed{0};
std::atomic<int> freedOnCaller{0};
std::thread::id caller;

class CountedItem : public TStreamable {
 public:
  ~CountedItem() override {
    freed += 1;
    if (std::this_thread::get_id() == caller) freedOnCaller += 1;
  }
  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<CountedItem>(); }
  std::string_view ClassName() const override { return "CountedItem"; }
};

std::vector<std::unique_ptr<TStreamable>> Batch(int count) {
  std::vector<std::unique_ptr<TStreamable>> items;
  for (int i = 0; i < count; ++i) items.push_back(std::make_unique<CountedItem>());
  return items;
}

// Batches handed over one after the other are all freed, off the caller's thread, by the
// time the join returns; an empty batch starts nothing.
TEST(BackgroundFree, EveryBatchIsFreedOffTheCallerByTheJoin) {
  caller = std::this_thread::get_id();
  freed = 0;
  freedOnCaller = 0;
  FreeInBackground(Batch(1000));
  FreeInBackground({});
  FreeInBackground(Batch(500));
  JoinBackgroundFrees();
  EXPECT_EQ(freed, 1500);
  EXPECT_EQ(freedOnCaller, 0);
  JoinBackgroundFrees();
  EXPECT_EQ(freed, 1500);
}

}  // namespace
}  // namespace razadur
