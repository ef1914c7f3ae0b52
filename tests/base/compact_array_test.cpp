/*
 * Runs the array alongside a std::vector through growth, shrinking and emptying, and compares
 * their contents after the main steps.
 */
#include "base/compact_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace razadur {
namespace {

std::vector<int> Items(const TCompactArray<int>& array) { return {array.begin(), array.end()}; }

TEST(CompactArrayTest, GrowsInPlaceOrderShrinksAndEmptiesToNothing) {
  TCompactArray<int> array;
  EXPECT_TRUE(array.empty());
  EXPECT_EQ(array.begin(), array.end());

  std::vector<int> expected;
  for (int i = 0; i < 40; ++i) {
    // Each add of an item of the array itself lands where a growth may just have moved it.
    if (i % 3 == 2) {
      array.push_back(array[0]);
      expected.push_back(expected[0]);
    } else {
      array.push_back(i);
      expected.push_back(i);
    }
  }
  EXPECT_EQ(Items(array), expected);

  // Shrinking to more than the current size changes nothing: 50 leaves all 40 items, while 5 keeps
  // the first five.
  array.Shrink(50);
  EXPECT_EQ(array.size(), 40u);
  array.Shrink(5);
  expected.resize(5);
  EXPECT_EQ(Items(array), expected);
  array.back() = 99;
  array.pop_back();
  expected.pop_back();
  EXPECT_EQ(Items(array), expected);

  while (!array.empty()) array.pop_back();
  // Removing the last item leaves a null begin, and the array must still accept new items
  // afterwards.
  EXPECT_EQ(array.begin(), nullptr);
  array.push_back(7);
  EXPECT_EQ(Items(array), std::vector<int>{7});
  array.Shrink(0);
  EXPECT_TRUE(array.empty());
}

}  // namespace
}  // namespace razadur
