/*
 * Checks the list of host addresses and the port check that goes with it. Entries are built by
 * FromTexts, which cuts long texts, and go into a TAddressQ that puts the newest at position 0 and
 * can turn down one already listed. PortTextInRange judges a socket text on its own, without the
 * list. No state passes from one test to the next.
 */
#include "model/address_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace razadur {
namespace {

TEST(AddressQueue, NewestAddressComesFirst) {
  TAddressQ list;
  list.AddAddress(TAddressItem::FromTexts("10.0.0.1", "7000"));
  list.AddAddress(TAddressItem::FromTexts("10.0.0.2", "7001"));
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.At(0)->Address, "10.0.0.2");
  EXPECT_EQ(list.At(1)->Socket, "7000");
  EXPECT_FALSE(list.At(2).has_value());
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

TEST(AddressQueue, SameAddressIgnoringBlanksAndCaseIsListedOnce) {
  TAddressQ list;
  EXPECT_TRUE(list.AddAddressUnlessListed(TAddressItem::FromTexts("host.example", "7000")));
  EXPECT_FALSE(list.AddAddressUnlessListed(TAddressItem::FromTexts(" HOST.Example\t", "7000 ")));
  EXPECT_TRUE(list.AddAddressUnlessListed(TAddressItem::FromTexts("host.example", "7001")));
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.At(0)->Socket, "7001");
}

TEST(AddressQueue, TextsAreCutToFiftyCharacters) {
  const TAddressItem item = TAddressItem::FromTexts(std::string(80, 'a'), std::string(60, '9'));
  EXPECT_EQ(item.Address, std::string(50, 'a'));
  EXPECT_EQ(item.Socket, std::string(50, '9'));
}

TEST(AddressQueue, PortNumbersOutsideTheRangeAreRefusedNotWrapped) {
  struct Case {
    const char* socket;
    bool accepted;
  };
  // A text that is no plain number passes, while a number has to lie in 1 to 65535. Cut to 16
  // bits, 70000 would wrap to 4464 and look valid.
  const Case cases[] = {
      {"1", true},
      {"65535", true},
      {" 8080 ", true},
      {"7000x", true},
      {"http", true},
      {"", true},
      {"0", false},
      {"65536", false},
      {"70000", false},
      {"000", false},
      {"99999999999999999999999", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PortTextInRange(c.socket), c.accepted) << c.socket;
}

TEST(AddressQueue, ReadersSeeWholeEntriesWhileTheCallerAdds) {
  TAddressQ list;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      if (auto item = list.At(0)) {
        // Both parts of an entry hold the same text, so a half-written entry would show as a
        // mismatch.
        EXPECT_EQ(item->Address, item->Socket);
      }
      (void)list.Count();
    }
  });
  for (int n = 0; n < 500; ++n) {
    const std::string text = std::to_string(n);
    list.AddAddress(TAddressItem::FromTexts(text, text));
  }
  done = true;
  reader.join();
  EXPECT_EQ(list.Count(), 500u);
}

}  // namespace
}  // namespace razadur
