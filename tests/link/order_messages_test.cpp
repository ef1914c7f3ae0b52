/*
 * Checks how an order snapshot becomes the tagged text sent to the host, and how the throttle
 * paces the sending. BuildOrder fills a message's field list from a TOrderItem for a given code
 * and turns to the sender for margin and premium; the recording sender keeps those requests and
 * the sent frames, so a test can compare both. Time comes from a stepping clock that has to be
 * installed before Send or Pass runs. It moves only when a sleeper asks for a wait or a test sets
 * it, so expected waits are exact milliseconds and no test really sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/order_messages.h"
#include "link/recording_order_sender.h"
#include "model/order_fixture.h"
#include "platform/clock.h"

namespace razadur {
namespace {

using testing::OrderTest;
using testing::RecordingSender;

// A clock that stands still until a sleeper moves it on by what it asked for.
class SteppingClock final : public platform::Clock {
 public:
  platform::DateTime NowLocal() override {
    std::lock_guard lock(mutex_);
    // DateTime counts days, so the elapsed milliseconds are divided by the 86,400,000 in a day; a
    // wait of 1000 adds about 0.0000116.
    return kStart + static_cast<double>(elapsedMs_) / 86'400'000.0;
  }
  platform::DateTime NowUtc() override { return NowLocal(); }
  std::uint32_t TickMs() override { return 0; }
  // Returns at once, having moved the time on by the full duration, so the caller finds its wait
  // over when it next reads the clock. The lock keeps the additions whole when several threads
  // sleep together.
  bool SleepFor(std::chrono::milliseconds duration, platform::Event*) override {
    std::lock_guard lock(mutex_);
    elapsedMs_ += duration.count();
    sleeps_.push_back(duration.count());
    return false;
  }
  int UtcOffsetSecondsAt(platform::DateTime) override { return 0; }
  void MoveTo(std::int64_t ms) {
    std::lock_guard lock(mutex_);
    elapsedMs_ = ms;
  }
  std::int64_t Elapsed() {
    std::lock_guard lock(mutex_);
    return elapsedMs_;
  }

 private:
  // Half a day past a whole day number, so even the longest run here, 61,000 ms, stays within the
  // same day.
  static constexpr platform::DateTime kStart = 46'000.5;
  std::mutex mutex_;
  std::int64_t elapsedMs_ = 0;
  std::vector<std::int64_t> sleeps_;
};

// Installs a clock for one scope. Declare it after the clock it takes: locals are destroyed in
// reverse order, so the global pointer is cleared before the clock goes, also when an ASSERT
// leaves the test early.
class ClockInstalled {
 public:
  explicit ClockInstalled(platform::Clock& clock) { platform::SetClock(&clock); }
  ~ClockInstalled() { platform::SetClock(nullptr); }
};

// Tag and value pairs in the order the message writes them.
std::vector<std::pair<std::string, std::string>> Pairs(const TSendHostMessage& message) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < message.Fields.Count(); ++i) {
    pairs.emplace_back(message.Fields.At(i).Tag, message.Fields.ValueAt(i, 0));
  }
  return pairs;
}

std::vector<std::string> Tags(const TSendHostMessage& message) {
  std::vector<std::string> tags;
  for (const auto& pair : Pairs(message)) tags.push_back(pair.first);
  return tags;
}

TEST(OrderValueForms, FixedAndGeneralTexts) {
  struct Row {
    double value;
    int decimals;
    // Significant digits kept before the decimals are laid out: 123456789.123456 at 10 becomes
    // 123456789.1 and is then padded to 123456789.10000000.
    int precision;
    const char* text;
  };
  // The edge of ten digits matters: 9999999999.6 rounds up to 10000000000 and is still written
  // plainly, while 12345678901.5, with eleven digits before the point, turns to exponent form.
  // With no decimals, halves go to the even neighbour: -1234.5 gives -1234 and 1235.5 gives 1236.
  const Row rows[] = {
      {101.5, 8, 15, "101.50000000"},
      {0, 8, 15, "0.00000000"},
      {-0.125, 8, 10, "-0.12500000"},
      {1234567.891, 8, 10, "1234567.89100000"},
      {123456789.123456, 8, 10, "123456789.10000000"},
      {9999999999.6, 8, 10, "10000000000.00000000"},
      {12345678901.5, 8, 10, "1.23456789E10"},
      {-1234.5, 0, 10, "-1234"},
      {1235.5, 0, 10, "1236"},
      {0.000123, 8, 10, "0.00012300"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FixedText(row.value, row.decimals, row.precision), row.text) << row.value;
  }
  // A null character and a blank both count as no value.
  EXPECT_EQ(CharText('\0'), "");
  EXPECT_EQ(CharText(' '), "");
  EXPECT_EQ(CharText('O'), "O");
}

class OrderMessageTest : public OrderTest {
 protected:
  // Gives each test its own sell order for 7 lots, which the test may change freely before
  // building a message from it. The raw price texts differ from Price, so a mix-up of the two
  // would show.
  std::unique_ptr<TOrderItem> NewOrder() {
    auto item = Snapshot("A100", TOrderStatus::osIllegal);
    item->Price = 101.5;
    item->Price2 = 0;
    item->BuySell = TPurchase::Sell;
    item->TargetLots = 7;
    item->UserName = "TRADER";
    item->DateClientSent = "20270105";
    item->TimeClientSent = "101112";
    item->Rawprice = "101";
    item->Rawprice2 = "102";
    item->ExchangeName = "LME";
    return item;
  }

  RecordingSender sender;
};

TEST_F(OrderMessageTest, NewOrderCarriesItsTagsInOrder) {
  auto item = NewOrder();
  item->GoodTillDate = "20270131";
  TMSQTVSendOrder message;
  message.BuildOrder(kNewOrderCode, *item, sender);
  // Compares the whole list, so an extra, missing or moved tag fails. CTX joins the client's date
  // and time, 20270105 and 101112; GTD is the date followed by six zeros.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Msg", "3301"},
      {"OID", "A100"},
      {"Usr", "TRADER"},
      {"TA", "ACC1"},
      {"OTy", "Limit"},
      {"TID", "2"},
      {"Ex", "LME"},
      {"C", "CU"},
      {"CD", "MAR27"},
      {"BS", "2"},
      {"Pr", "101.50000000"},
      {"Pr2", "0.00000000"},
      {"TLt", "7"},
      {"CTX", "20270105101112"},
      {"PnL", "-1234"},
      {"Mar", "1500.12500000"},
      {"XR", "0"},
      {"Bid", "0"},
      {"Ofr", "0"},
      {"GTD", "20270131000000"},
      {"Pri", "0"},
      {"BtCt", "0"},
      {"rPr", "101"},
      {"rPr2", "102"},
      {"MiCS", "0"},
      {"MxCS", "0"},
  };
  EXPECT_EQ(Pairs(message), expected);
  // A new order's margin is figured without an order of its own, on signed lots.
  EXPECT_EQ(sender.marginCalls, std::vector<std::string>{":-7"});
}

TEST_F(OrderMessageTest, OptionalFieldsAppearOnlyWithTheirValue) {
  auto item = NewOrder();
  item->ESARef = "ESA1";
  item->OpenOrClose = 'O';
  // Turns on the protection levels as a group: level 1 carries its price and volume, and the
  // untouched level 2 volume is still written, as 0.
  item->IsProtectionOrder = true;
  item->Pr1Price = "99";
  item->Pr1Volume = 3;
  item->StSteps1 = 1.5;
  TMSQTVSendOrder message;
  message.BuildOrder(kNewOrderCode, *item, sender);
  EXPECT_EQ(message.Fields.FieldCount("ERf"), 1);
  EXPECT_EQ(message.Fields.GetFieldValue("ERf", 0), "ESA1");
  EXPECT_EQ(message.Fields.GetFieldValue("OC", 0), "O");
  EXPECT_EQ(message.Fields.GetFieldValue("L1Pr", 0), "99");
  EXPECT_EQ(message.Fields.GetFieldValue("L1Vo", 0), "3");
  EXPECT_EQ(message.Fields.GetFieldValue("L2Vo", 0), "0");
  EXPECT_EQ(message.Fields.GetFieldValue("StS1", 0), "1.5");
  // No good-till date was set and the sender has no option margin right, so neither tag may
  // appear, not even empty.
  EXPECT_EQ(message.Fields.FieldCount("GTD"), 0);
  EXPECT_EQ(message.Fields.FieldCount("OPr"), 0);
}

TEST_F(OrderMessageTest, AmendmentWritesGeneralPricesAndItsOwnOrder) {
  auto item = NewOrder();
  item->ExchangeID = "E9";
  TMSQTVSendOrder message;
  message.BuildOrder(kAmendOrderCode, *item, sender);
  const std::vector<std::string> head = {"Msg", "OID", "EID", "TA", "Usr", "Pr", "Pr2", "TLt", "Bid", "Ofr",
                                         "PnL", "Mar", "Pri", "rPr", "rPr2", "MiCS", "MxCS", "Ex", "C"};
  EXPECT_EQ(Tags(message), head);
  // An amendment writes 101.5 where a new order writes 101.50000000.
  EXPECT_EQ(message.Fields.GetFieldValue("Pr", 0), "101.5");
  EXPECT_EQ(message.Fields.GetFieldValue("Pr2", 0), "0");
  EXPECT_EQ(message.Fields.GetFieldValue("C", 0), future->CommodityStr());
  // The order already exists, so the margin request names it, A100, before the signed lots.
  EXPECT_EQ(sender.marginCalls, std::vector<std::string>{"A100:-7"});
}

TEST_F(OrderMessageTest, PremiumOnlyWithTheRightAndOnlyANewOrderConvertsItsPrice) {
  sender.optionMargin = true;
  future->Commodity()->TicksPerPoint = 32;
  auto item = NewOrder();
  item->Price = 101.16;  // 101 and 16/32
  TMSQTVSendOrder order;
  order.BuildOrder(kNewOrderCode, *item, sender);
  EXPECT_EQ(order.Fields.GetFieldValue("OPr", 0), "2.50000000");

  TMSQTVSendOrder amendment;
  amendment.BuildOrder(kAmendOrderCode, *item, sender);
  EXPECT_EQ(amendment.Fields.FieldCount("OPr"), 0);  // a futures contract

  // The same item now points at an option, the one difference from the amendment above that left
  // the premium out.
  item->Contract = option;
  TMSQTVSendOrder optionAmendment;
  optionAmendment.BuildOrder(kAmendOrderCode, *item, sender);
  EXPECT_EQ(optionAmendment.Fields.FieldCount("OPr"), 1);
  // Three messages but two premium requests: the futures amendment did not ask. The new order
  // passed 101 + 16/32 = 101.5, the option amendment the unconverted 101.16.
  ASSERT_EQ(sender.premiumPrices.size(), 2u);
  EXPECT_DOUBLE_EQ(sender.premiumPrices[0], 101.5);
  EXPECT_DOUBLE_EQ(sender.premiumPrices[1], 101.16);
}

TEST_F(OrderMessageTest, CancelQueryAndUnknownCodes) {
  auto item = NewOrder();
  item->ExchangeID = "E9";
  // Both codes need only enough to identify the order; the exchange's ID joins them when it is not
  // empty.
  for (std::int32_t code : {kCancelOrderCode, kOrderStatusCode}) {
    TMSQTVSendOrder message;
    message.BuildOrder(code, *item, sender);
    EXPECT_EQ(Tags(message), (std::vector<std::string>{"Msg", "OID", "EID"}));
  }
  item->ExchangeID.clear();
  TMSQTVSendOrder cancel;
  cancel.BuildOrder(kCancelOrderCode, *item, sender);
  EXPECT_EQ(Tags(cancel), (std::vector<std::string>{"Msg", "OID"}));
  TMSQTVSendOrder other;
  // A code that BuildOrder has no layout for still gets its Msg tag and nothing more.
  other.BuildOrder(3399, *item, sender);
  EXPECT_EQ(Tags(other), std::vector<std::string>{"Msg"});
}

TEST_F(OrderMessageTest, SnapshotWithoutContractTypeOrAccountThrows) {
  auto noContract = NewOrder();
  noContract->Contract = nullptr;
  auto noType = NewOrder();
  noType->OrderType = nullptr;
  auto noAccount = NewOrder();
  noAccount->TraderAccount = nullptr;
  // The raw pointers are borrowed from the three owners above, which live to the end of the test.
  for (TOrderItem* item : {noContract.get(), noType.get(), noAccount.get()}) {
    TMSQTVSendOrder message;
    EXPECT_THROW(message.BuildOrder(kNewOrderCode, *item, sender), std::runtime_error);
  }
}

TEST_F(OrderMessageTest, SendPassesTheThrottleThenTheHost) {
  SteppingClock clock;
  ClockInstalled installed(clock);
  auto item = NewOrder();
  // Every pass builds a new message, so the count that delays the fourth order has to be kept
  // outside the message.
  for (int i = 0; i < 4; ++i) {
    TMSQTVSendOrder message;
    message.BuildOrder(kNewOrderCode, *item, sender);
    ASSERT_TRUE(message.Send(sender, ThrottleWait::Allowed));
  }
  ASSERT_EQ(sender.frames.size(), 4u);
  EXPECT_NE(sender.frames[0].find("Msg=3301\x01OID=A100\x01"), std::string::npos);
  // Four orders at one moment: the fourth waits out the one-second window.
  EXPECT_EQ(clock.Elapsed(), 1000);
}

// Orders at the given moments (milliseconds); what each waited.
std::vector<std::int64_t> Waits(const ThrottleSettings& settings, const std::vector<std::int64_t>& moments,
                                ThrottleWait mode = ThrottleWait::Allowed) {
  SteppingClock clock;
  ClockInstalled installed(clock);
  TOrderThrottle throttle;
  std::vector<std::int64_t> waits;
  for (std::int64_t moment : moments) {
    // The clock is never set back: a wait may already have carried it to or past the next moment,
    // as when the order at 300 waits until 1000 and the next one is due at 1000.
    if (moment > clock.Elapsed()) clock.MoveTo(moment);
    waits.push_back(throttle.Pass(settings, mode));
  }
  return waits;
}

TEST(OrderThrottle, WindowsGapsAndExemptions) {
  // The expected waits follow from three orders per 1000 ms and a gap of 500 ms. The order at 300
  // waits 1000 - 300 = 700. The one at 999 has 1 ms of window left but must keep its distance from
  // 950, so it waits 950 + 500 - 999 = 451.
  const ThrottleSettings defaults;
  // The fourth order within the window waits for what is left of it.
  EXPECT_EQ(Waits(defaults, {0, 100, 200, 300}), (std::vector<std::int64_t>{0, 0, 0, 700}));
  // The next window starts after the wait: three more go at once, the fourth waits again.
  EXPECT_EQ(Waits(defaults, {0, 100, 200, 300, 1000, 1100, 1200}),
            (std::vector<std::int64_t>{0, 0, 0, 700, 0, 0, 800}));
  // Late in the window the minimum gap after the previous order is the longer wait.
  EXPECT_EQ(Waits(defaults, {0, 900, 950, 999}), (std::vector<std::int64_t>{0, 0, 0, 451}));
  // Whole seconds above the window restart it.
  EXPECT_EQ(Waits(defaults, {0, 100, 200, 2100, 2150, 2200}), (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0}));
  // An order more than a minute after the previous one never waits.
  EXPECT_EQ(Waits(defaults, {0, 100, 200, 61'000}), (std::vector<std::int64_t>{0, 0, 0, 0}));

  ThrottleSettings off;
  off.enabled = false;
  EXPECT_EQ(Waits(off, std::vector<std::int64_t>(10, 0)), std::vector<std::int64_t>(10, 0));
  ThrottleSettings zero;
  // Limits of zero act as no limits: ten orders at one moment all pass without waiting.
  zero.maxOrders = zero.window = zero.minGap = 0;
  EXPECT_EQ(Waits(zero, std::vector<std::int64_t>(10, 0)), std::vector<std::int64_t>(10, 0));
  // A thread that must not stall passes at once.
  EXPECT_EQ(Waits(defaults, {0, 100, 200, 300}, ThrottleWait::Never), (std::vector<std::int64_t>{0, 0, 0, 0}));
}

TEST(OrderThrottle, ConcurrentSendersShareOneWindow) {
  SteppingClock clock;
  ClockInstalled installed(clock);
  // One throttle for all four threads; with one each, three orders per thread would fit the window
  // and none would wait.
  TOrderThrottle throttle;
  const ThrottleSettings defaults;
  std::atomic<std::int64_t> waited{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3; ++i) waited += throttle.Pass(defaults, ThrottleWait::Allowed);
    });
  }
  for (auto& thread : threads) thread.join();
  // Twelve orders at one moment cannot all pass at once; only the throttle moves the clock.
  EXPECT_GE(clock.Elapsed(), 1000);
  // Holds only if every wait slept is reported once by Pass, since each sleep moves the clock by
  // just its own duration.
  EXPECT_EQ(waited.load(), clock.Elapsed());
}

}  // namespace
}  // namespace razadur
