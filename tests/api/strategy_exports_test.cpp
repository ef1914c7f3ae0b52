// The checks of nqCreateStrategy over a model filled directly and no host link: what is
// refused before anything is sent, and what fails for want of the host.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "model/model_fixture.h"
#include "razadur.h"

namespace razadur::testing {
namespace {

struct Leg {
  const char* contract;
  const char* commodity;
};

std::array<TStrategyLegRec, NQ_MAX_STRATEGY_LEGS> Legs(std::initializer_list<Leg> legs) {
  std::array<TStrategyLegRec, NQ_MAX_STRATEGY_LEGS> records{};
  std::size_t i = 0;
  for (const Leg& leg : legs) {
    std::strncpy(records[i].LegContract, leg.contract, sizeof records[i].LegContract - 1);
    std::strncpy(records[i].LegCommodity, leg.commodity, sizeof records[i].LegCommodity - 1);
    records[i].Ratio = 1;
    ++i;
  }
  return records;
}

class StrategyExportsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    TCommodity* wheat = AddCommodity("EXA", "WHEAT");
    AddContract(wheat, "F", "MAR27");
    AddContract(wheat, "F", "JUN27");
    AddContract(AddCommodity("EXA", "CORN"), "F", "SEP27");
  }
};

TEST_F(StrategyExportsTest, ChecksBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    bool superQTV;
    int legCount;
    std::array<TStrategyLegRec, NQ_MAX_STRATEGY_LEGS> legs;
    int expected;
  };
  const Case cases[] = {
      {"too many legs", true, 17, Legs({{"MAR27", ""}}), NQ_INVALID_INDEX},
      {"negative leg count", true, -1, Legs({{"MAR27", ""}}), NQ_INVALID_INDEX},
      {"unknown underlying", true, 2, Legs({{"DEC99", ""}, {"JUN27", ""}}), NQ_NO_UNDERLYING_CONTRACT},
      // Leg 1 is read for the underlying contract even without legs.
      {"unknown underlying, no legs", false, 0, Legs({{"DEC99", ""}}), NQ_NO_UNDERLYING_CONTRACT},
      // A leg commodity lets the request go without the underlying contract ...
      {"leg commodity, no host", true, 1, Legs({{"SEP27", "CORN"}}), NQ_UNKNOWN_CONTRACT},
      // ... but the fixed form looks the leg up under the strategy's commodity.
      {"leg commodity, fixed form", false, 1, Legs({{"SEP27", "CORN"}}), NQ_UNKNOWN_CONTRACT},
      {"unknown second leg", true, 2, Legs({{"MAR27", ""}, {"DEC99", ""}}), NQ_UNKNOWN_CONTRACT},
      {"unknown second leg, fixed form", false, 2, Legs({{"MAR27", ""}, {"DEC99", ""}}), NQ_UNKNOWN_CONTRACT},
      {"known legs, no host link", true, 2, Legs({{"MAR27", ""}, {"CORN \\ SEP27", ""}}), NQ_UNKNOWN_CONTRACT},
      {"known legs, fixed form, no host link", false, 2, Legs({{"MAR27", ""}, {"JUN27", ""}}), NQ_UNKNOWN_CONTRACT},
      // No legs: the tagged form still sends one request, the fixed form none.
      {"no legs, no host link", true, 0, Legs({{"MAR27", ""}}), NQ_UNKNOWN_CONTRACT},
      {"no legs, fixed form", false, 0, Legs({{"MAR27", ""}}), NQ_SUCCESS},
  };
  for (const Case& c : cases) {
    S().SuperQTV = c.superQTV;
    EXPECT_EQ(nqCreateStrategy('B', c.legCount, "EXA", "WHEAT", c.legs.data()), c.expected) << c.what;
  }
}

TEST_F(StrategyExportsTest, NoSessionAndNoLegsArray) {
  const auto legs = Legs({{"MAR27", ""}});
  EXPECT_EQ(nqCreateStrategy('B', 1, "EXA", "WHEAT", nullptr), NQ_UNEXPECTED_ERROR);
  ReplaceSession(nullptr);
  EXPECT_EQ(nqCreateStrategy('B', 1, "EXA", "WHEAT", legs.data()), NQ_NOT_INITIALISED);
}

}  // namespace
}  // namespace razadur::testing
