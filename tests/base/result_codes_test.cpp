/*
 * Checks the fixed text behind a sample of result codes, including an unused code inside the table
 * and numbers outside it, which share one fallback text.
 */
#include <gtest/gtest.h>

#include <string>

#include "razadur.h"

namespace {

struct Case {
  int code;
  const char* text;
};

TEST(ResultCodes, EveryCodeHasItsFixedText) {
  const Case cases[] = {
      {0, "Success"},
      {1, "nqInitialise not called yet"},
      {4, "User has not successfully logged on"},
      {12, "Unused Error Code 12"},
      {18, "Not connected to host or price feed"},
      {47,
       "The order has already been passed to the Core Components.  It will be held in a "
       "queue until a valid state is returned"},
      {51, "The order has been cancelled due to the exchange closing"},
      {52, "Undefined Error Number"},
      {98, "Undefined Error Number"},
      {99, "Unexpected Error trapped - Routine aborted"},
      {100, "Undefined Error Number"},
      {-1, "Undefined Error Number"},
  };
  for (const auto& c : cases) {
    // Wrapping the result in std::string compares characters; two plain char pointers would be
    // compared by address.
    EXPECT_EQ(std::string(nqGetErrorMessage(c.code)), c.text) << "code " << c.code;
  }
}

}  // namespace
