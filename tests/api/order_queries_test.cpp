// The order query exports over an order queue filled directly: indexing over a history, the
// order detail record (status codes, lots of a cancelled order, sides, bounded texts, the
// trigger in local time), the answers that leave, zero or keep the record, the checked mark,
// the user filter, the status query's checks, and reads alongside the receive thread's
// reconciliation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "api/order_records.h"
#include "model/exchange_queue.h"
#include "model/order_fixture.h"
#include "platform/clock.h"
#include "razadur.h"

namespace razadur::testing {
namespace {

using OS = TOrderStatus;

// Fills the whole record with 0x5A, so a field that a call leaves unwritten stands out, and an
// untouched record can be recognised by comparing it with a fresh Stale().
TOrderDetailRec Stale() {
  TOrderDetailRec record;
  std::memset(&record, 0x5A, sizeof record);
  return record;
}

// Compares raw bytes rather than texts, so leftovers behind a terminating NUL count as a
// difference too.
bool Same(const TOrderDetailRec& a, const TOrderDetailRec& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The shape of a refused lookup: zero throughout except for Index, which is -1 because 0 would
// name the first order.
bool ZeroedWithIndexMinusOne(const TOrderDetailRec& record) {
  TOrderDetailRec expected{};
  expected.Index = -1;
  return Same(record, expected);
}

class OrderQueriesTest : public OrderTest {
 protected:
  // The base fixture has to run first, since it provides the session and the orders queue. The
  // queue is then moved into the session, where the exports look for it, so tests reach it through
  // Q() and no longer through orders.
  void SetUp() override {
    OrderTest::SetUp();
    S().LoggedOn = true;
    S().OrderQ = std::move(orders);
  }

  TOrderQ& Q() { return *S().OrderQ; }

  // A snapshot put straight into the order's history at its place by sequence.
  TOrderItem* Put(const std::string& id, OS status, std::int32_t sequence, std::int32_t lots = 10) {
    // The model lock is held from building the snapshot until the history has taken it over.
    std::lock_guard lock(S().ModelLock);
    auto entry = Snapshot(id, status, lots);
    entry->OrderHistorySeq = sequence;
    // The raw pointer is taken before the move, because entry is empty afterwards. The history
    // owns the snapshot, so the pointer is good only while the history keeps it.
    TOrderItem* added = entry.get();
    // Passing true lets the first snapshot of an unknown ID start its own order; later ones with
    // the same ID join that history.
    Q().FindOrderList(id, true)->AddOrder(std::move(entry));
    return added;
  }

  // Reads into a stale record, so a field the export forgets shows up as 0x5A bytes. The default
  // history index 0 asks for the newest snapshot, and a caller expecting a failure passes its code
  // and can still inspect the returned record.
  TOrderDetailRec ByID(const std::string& id, std::int32_t historyIndex = 0, int expected = NQ_SUCCESS) {
    TOrderDetailRec record = Stale();
    EXPECT_EQ(nqGetOrderByID(id.c_str(), &record, historyIndex), expected) << id << " " << historyIndex;
    return record;
  }
};

// XRef serves as a label here: 1 to 3 for the snapshots of order 100 from oldest to newest, and 9
// for the only one of order 200. Reading it back tells which snapshot a call picked.
TEST_F(OrderQueriesTest, ThreeSnapshotHistoryIsCountedFromTheOldestByIDAndFromTheNewestByPosition) {
  Put("100", OS::osWorking, 1)->XRef = 1;
  Put("100", OS::osPart, 2)->XRef = 2;
  Put("100", OS::osFilled, 3)->XRef = 3;
  Put("200", OS::osWorking, 1)->XRef = 9;

  // Starts at -7, which is neither a valid index nor the -1 given for an unknown ID, so the 0
  // below must have been written by the call.
  std::int32_t index = -7;
  ASSERT_EQ(nqGetOrderIndex("100", &index), NQ_SUCCESS);
  ASSERT_EQ(index, 0);
  std::int32_t count = -1;
  ASSERT_EQ(nqCountOrders(&count), NQ_SUCCESS);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(nqCountOrderHistory(0, &count), NQ_SUCCESS);
  EXPECT_EQ(count, 3);

  struct ByIDCase {
    std::int32_t historyIndex;
    std::int32_t xref;
  };
  // By ID, history indexes 1 to 3 count from the oldest. Anything outside that range, here 0, 4
  // and -1, falls back to the newest snapshot instead of failing.
  for (const ByIDCase c : {ByIDCase{1, 1}, {2, 2}, {3, 3}, {0, 3}, {4, 3}, {-1, 3}}) {
    // The blanks around the ID must not matter: " 100 " finds order 100.
    const TOrderDetailRec record = ByID(" 100 ", c.historyIndex);
    // The unary plus hands the macro a value instead of a reference to the record's own field,
    // which a packed record could not provide.
    EXPECT_EQ(+record.XRef, c.xref) << c.historyIndex;
    EXPECT_EQ(+record.Index, 0);
    // Only the newest snapshot, labelled 3, is not historic, whichever history index led to it.
    EXPECT_EQ(record.Historic, c.xref == 3 ? 'N' : 'Y') << c.historyIndex;
  }
  // By position the count runs the other way and starts at 0: position 0 is the newest, labelled
  // 3, and position 2 the oldest, labelled 1.
  for (const auto& [position, xref] : std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 3}, {1, 2}, {2, 1}}) {
    TOrderDetailRec record = Stale();
    ASSERT_EQ(nqGetOrderHistory(0, position, &record), NQ_SUCCESS);
    EXPECT_EQ(+record.XRef, xref) << position;
    EXPECT_EQ(+record.Index, 0);
  }
  // Unlike the lookup by ID, positions have no fallback. With three snapshots position 3 is
  // already out of range, and with two orders so is order index 2; negative values are refused as
  // well.
  for (const auto& [order, position] : std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 3}, {0, -1}, {2, 0}, {-1, 0}}) {
    TOrderDetailRec record = Stale();
    EXPECT_EQ(nqGetOrderHistory(order, position, &record), NQ_INVALID_INDEX) << order << "/" << position;
    EXPECT_TRUE(ZeroedWithIndexMinusOne(record)) << order << "/" << position;
  }
  TOrderDetailRec second = Stale();
  ASSERT_EQ(nqGetOrder(1, &second), NQ_SUCCESS);
  EXPECT_EQ(+second.XRef, 9);
  EXPECT_EQ(+second.Index, 1);
}

// The codes are a mapping of their own, not the enumeration's values: several states share 0, and
// the gap between 14 and 20 is deliberate in the table. Changing a code changes what callers
// receive.
TEST_F(OrderQueriesTest, StatusCodesGivenToTheCaller) {
  const std::vector<std::pair<OS, int>> table = {
      {OS::osIllegal, 0},
      {OS::osQueued, 1},
      {OS::osSent, 2},
      {OS::osWorking, 3},
      {OS::osRejected, 4},
      {OS::osCancelled, 5},
      {OS::osBalCancelled, 6},
      {OS::osPart, 7},
      {OS::osUnabled, 0},
      {OS::osBalUnabled, 0},
      {OS::osFilled, 8},
      {OS::osCancelPending, 9},
      {OS::osAmendPending, 10},
      {OS::osORPIFilled, 11},
      {OS::osORPIPart, 12},
      {OS::osHeldOrder, 13},
      {OS::osCancHeldOrder, 14},
      {OS::osPartRejected, 0},
      {OS::osParked, 0},
      {OS::osCancelParked, 0},
      {OS::osTransferred, 20},
      {OS::osExternalCancelled, 21},
  };
  // Ties the table to the enumeration's range, so raising kMaxOrderStatus without adding a row
  // fails here rather than leaving a state untested.
  ASSERT_EQ(table.size(), static_cast<std::size_t>(kMaxOrderStatus + 1));
  for (const auto& [status, code] : table) {
    // A separate order per status, numbered from 500, keeps each history to one snapshot, so no
    // earlier status can influence the answer.
    const std::string id = std::to_string(500 + static_cast<int>(status));
    Put(id, status, 1);
    EXPECT_EQ(ByID(id).Status, code) << OrderStatusText(status);
  }
  // A value beyond the enumeration, as a damaged file could leave it.
  Put("999", static_cast<OS>(77), 1);
  // An out-of-range status must map to 0 like the states without a code, not index past a table.
  EXPECT_EQ(ByID("999").Status, 0);
}

// A cancelled snapshot's own lots are not reported. The answer comes from the newest earlier
// snapshot that was still live, or is 0 if there was none.
TEST_F(OrderQueriesTest, CancelledOrdersReportTheLotsOfTheirNewestLiveSnapshot) {
  struct Case {
    const char* id;
    std::vector<std::pair<OS, std::int32_t>> oldestFirst;
    std::int32_t lots;
  };
  // In 302 the part fill with 5 lots is newer than the working 7, so 5 is reported. In 304 a
  // rejected snapshot does not count as live, so the answer is 0 although the snapshots hold 3 and
  // 2. In 305 the order is filled, not cancelled, and reports its own 6.
  const Case cases[] = {
      {"301", {{OS::osWorking, 7}, {OS::osCancelled, 0}}, 7},
      {"302", {{OS::osWorking, 7}, {OS::osPart, 5}, {OS::osBalCancelled, 0}}, 5},
      {"303", {{OS::osHeldOrder, 4}, {OS::osCancHeldOrder, 4}}, 4},
      {"306", {{OS::osHeldOrder, 4}, {OS::osHeldOrder, 6}, {OS::osCancHeldOrder, 0}}, 6},
      {"304", {{OS::osRejected, 3}, {OS::osCancelled, 2}}, 0},
      {"305", {{OS::osWorking, 7}, {OS::osFilled, 6}}, 6},
  };
  for (const Case& c : cases) {
    std::int32_t sequence = 0;
    // Sequences run 1, 2, 3 in the listed order, which makes the last entry the order's current
    // snapshot.
    for (const auto& [status, lots] : c.oldestFirst) Put(c.id, status, ++sequence, lots);
    EXPECT_EQ(+ByID(c.id).Lots, c.lots) << c.id;
  }
}

TEST_F(OrderQueriesTest, EveryTextIsBoundedAndEverySideDefined) {
  TOrderItem* entry = Put("400", OS::osWorking, 1);
  {
    // The snapshot already belongs to the session's queue, so it is changed under the model lock.
    std::lock_guard lock(S().ModelLock);
    // These texts are longer than their fields. Each must come back cut to what the field holds
    // with its terminating NUL, for example 255 of the 400 characters here.
    entry->BigRefField = std::string(400, 'b');
    entry->ExchangeID = std::string(40, 'e');
    entry->QuoteID = std::string(200, 'q');
    entry->NonExecReason = std::string(90, 'n');
    entry->Badge = "BADGE12";
    entry->UserName = "A-LONG-USER-NAME";
    entry->Price = -1.234567890123456789e-300;
    entry->AveragePrice = 9000.25;
  }
  const TOrderDetailRec record = ByID("400");
  EXPECT_EQ(std::string(record.BigRefField), std::string(255, 'b'));
  EXPECT_EQ(std::string(record.ExchangeID), std::string(30, 'e'));
  EXPECT_EQ(std::string(record.QuoteID), std::string(120, 'q'));
  EXPECT_EQ(std::string(record.NonExecReason), std::string(60, 'n'));
  // Seven characters go in and five come out; the terminator must not be given up to fit more
  // text.
  EXPECT_STREQ(record.Badge, "BADGE");
  EXPECT_STREQ(record.UserName, "A-LONG-USE");
  // A price too long for its field loses digits, not its sign or exponent.
  EXPECT_EQ(std::string(record.Price).substr(0, 2), "-1");
  // Cutting the end off the price's text would drop the exponent and turn a tiny number into about
  // -1.23, so digits must go from the middle instead.
  EXPECT_NE(std::string(record.Price).find("E-300"), std::string::npos);
  EXPECT_STREQ(record.AveragePrice, "9000.25");
  // Price2 was not set by this test, and it reads back as a plain zero rather than an empty text.
  EXPECT_STREQ(record.Price2, "0");
  EXPECT_STREQ(record.Exchange, "LME");
  EXPECT_STREQ(record.ContractName, "CU");
  EXPECT_STREQ(record.ContractDate, "MAR27");
  EXPECT_STREQ(record.OrderType, "Limit");
  EXPECT_STREQ(record.TraderAccount, "ACC1");
  EXPECT_EQ(+record.ItemStatus, 1);

  const std::vector<std::pair<TPurchase, char>> sides = {
      {TPurchase::Buy, 'B'},
      {TPurchase::Sell, 'S'},
      {TPurchase::TwoSided, 'T'},
      {TPurchase::Cross, 'X'},
      {TPurchase::Illegal, '\0'},
      {static_cast<TPurchase>(9), '\0'},
  };
  // Changes the side of the one existing snapshot in place. The illegal side and the value 9,
  // which has no name, must both give a NUL and not a leftover letter.
  for (const auto& [side, letter] : sides) {
    {
      std::lock_guard lock(S().ModelLock);
      entry->BuySell = side;
    }
    EXPECT_EQ(ByID("400").BuySell, letter) << static_cast<int>(side);
  }
}

// Local time is two hours ahead of UTC.
class TwoHoursAheadClock final : public platform::Clock {
 public:
  platform::DateTime NowLocal() override { return 46000.5; }
  // A DateTime counts in days, so two hours are 2.0/24. This has to agree with the 7200 seconds
  // returned by UtcOffsetSecondsAt.
  platform::DateTime NowUtc() override { return 46000.5 - 2.0 / 24; }
  std::uint32_t TickMs() override { return 0; }
  // Returns at once without waiting.
  bool SleepFor(std::chrono::milliseconds, platform::Event*) override { return false; }
  // The offset is the same for any moment, so the expected local times do not depend on the season
  // or on the machine's time zone.
  int UtcOffsetSecondsAt(platform::DateTime) override { return 7200; }
};

// Installs a clock for the length of a scope. The destructor withdraws the pointer even when an
// assertion leaves the test early, so no later test uses a destroyed clock.
struct InstalledClock {
  explicit InstalledClock(platform::Clock& clock) { platform::SetClock(&clock); }
  ~InstalledClock() { platform::SetClock(nullptr); }
};

TEST_F(OrderQueriesTest, TriggerReadsBackAsTheMomentInLocalTime) {
  TwoHoursAheadClock clock;
  // Declared after clock and therefore destroyed before it, so the installed pointer does not
  // outlive its object.
  const InstalledClock installed(clock);
  struct Case {
    const char* id;
    const char* utcDate;
    const char* utcTime;
    int result;
    const char* localDate;
    const char* localTime;
  };
  // In 601, 23:00 UTC on 31 December 2026 plus two hours is 01:00 on 1 January 2027, and the date
  // also changes from year-first to day-first. No trigger at all is valid and stays empty, but
  // month 13 in 604 or a date without a time in 605 fails the whole call.
  const Case cases[] = {
      {"601", "20261231", "230000", NQ_SUCCESS, "01012027", "010000"},
      {"602", "20260615", "081530", NQ_SUCCESS, "15062026", "101530"},
      {"603", "", "", NQ_SUCCESS, "", ""},
      {"604", "20261331", "230000", NQ_UNEXPECTED_ERROR, "", ""},
      {"605", "20261231", "", NQ_UNEXPECTED_ERROR, "", ""},
  };
  for (const Case& c : cases) {
    TOrderItem* entry = Put(c.id, OS::osHeldOrder, 1);
    {
      std::lock_guard lock(S().ModelLock);
      entry->TriggerDate = c.utcDate;
      entry->TriggerTime = c.utcTime;
    }
    const TOrderDetailRec record = ByID(c.id, 0, c.result);
    EXPECT_STREQ(record.TriggerDate, c.localDate) << c.id;
    EXPECT_STREQ(record.TriggerTime, c.localTime) << c.id;
    if (c.result != NQ_SUCCESS) {
      // A conversion failure zeroes the whole record, Index included, which differs from a failed
      // lookup with its Index of -1.
      EXPECT_TRUE(Same(record, TOrderDetailRec{})) << c.id;
    } else if (c.utcDate[0] == '\0') {
      // The string comparison above stops at the first NUL. This checks the remaining bytes too,
      // which would still be 0x5A if only a terminator had been written.
      EXPECT_TRUE(std::all_of(std::begin(record.TriggerDate), std::end(record.TriggerDate), [](char b) { return b == 0; }));
      EXPECT_TRUE(std::all_of(std::begin(record.TriggerTime), std::end(record.TriggerTime), [](char b) { return b == 0; }));
    }
  }
}

// Answers about the session or an empty queue leave the caller's record alone; answers about a
// wrong index or ID overwrite it.
TEST_F(OrderQueriesTest, AnswersLeaveZeroOrKeepTheRecordAsTheirCodeSays) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<int(TOrderDetailRec*)> call;
    int result;
    // Kept: the record as it was; otherwise zero-filled with Index -1.
    bool kept;
  };
  // The outer lambda returns the call to make later, so index is captured by copy; a reference
  // would dangle once the outer lambda returned.
  const auto getOrder = [](std::int32_t index) { return [=](TOrderDetailRec* r) { return (int)nqGetOrder(index, r); }; };
  const auto byID = [](const char* id) { return [=](TOrderDetailRec* r) { return (int)nqGetOrderByID(id, r, 0); }; };
  const auto history = [](std::int32_t index, std::int32_t position) {
    return [=](TOrderDetailRec* r) { return (int)nqGetOrderHistory(index, position, r); };
  };
  const auto nothing = [] {};
  const auto addOrder = [this] { Put("700", OS::osWorking, 1); };
  // The cases share one session and build on each other, so their order matters. Order 700 is
  // added in the fourth and stays, the logon ends in the eighth, and the last removes the session
  // altogether.
  const Case cases[] = {
      {"empty queue, by index", nothing, getOrder(0), NQ_NO_DATA, true},
      {"empty queue, by ID", nothing, byID("700"), NQ_NO_DATA, true},
      {"empty queue, history", nothing, history(0, 0), NQ_NO_DATA, true},
      {"index equal to the count", addOrder, getOrder(1), NQ_INVALID_INDEX, false},
      {"negative index", nothing, getOrder(-1), NQ_INVALID_INDEX, false},
      {"unknown ID", nothing, byID("701"), NQ_INVALID_ORDER_ID, false},
      {"no ID at all", nothing, byID(nullptr), NQ_INVALID_ORDER_ID, false},
      {"not logged on", [this] { S().LoggedOn = false; }, getOrder(0), NQ_NOT_LOGGED_ON, true},
      {"not logged on, by ID", nothing, byID("700"), NQ_NOT_LOGGED_ON, true},
      {"no session", [] { ReplaceSession(nullptr); }, history(0, 0), NQ_NOT_INITIALISED, true},
  };
  for (const Case& c : cases) {
    c.arrange();
    TOrderDetailRec record = Stale();
    EXPECT_EQ(c.call(&record), c.result) << c.what;
    // Each case starts from a fresh stale record, so being kept means that not one byte was
    // written.
    EXPECT_TRUE(c.kept ? Same(record, Stale()) : ZeroedWithIndexMinusOne(record)) << c.what;
  }
}

TEST_F(OrderQueriesTest, CountsAndIndexesOfUnknownOrdersAndMissingPointers) {
  std::int32_t value = 55;
  EXPECT_EQ(nqGetOrderIndex("1", &value), NQ_NO_DATA);
  // With no orders the index export leaves its argument as it was, while the history count below
  // is set to 0 even though it fails with the same code.
  EXPECT_EQ(value, 55);
  EXPECT_EQ(nqCountOrderHistory(0, &value), NQ_NO_DATA);
  EXPECT_EQ(value, 0);
  Put("800", OS::osWorking, 1);
  EXPECT_EQ(nqGetOrderIndex("801", &value), NQ_SUCCESS);
  // Once the queue holds an order, an unknown ID is not an error for this export: it succeeds and
  // gives -1. Callers must check the value as well as the code.
  EXPECT_EQ(value, -1);
  value = 55;
  EXPECT_EQ(nqCountOrderHistory(1, &value), NQ_INVALID_INDEX);
  EXPECT_EQ(value, 0);
  // A missing out-argument fails the call instead of crashing it.
  EXPECT_EQ(nqCountOrders(nullptr), NQ_UNEXPECTED_ERROR);
  EXPECT_EQ(nqGetOrderIndex("800", nullptr), NQ_UNEXPECTED_ERROR);
  EXPECT_EQ(nqCountOrderHistory(0, nullptr), NQ_UNEXPECTED_ERROR);
  EXPECT_EQ(nqGetOrder(0, nullptr), NQ_UNEXPECTED_ERROR);
  EXPECT_EQ(nqGetOrderByID("800", nullptr, 0), NQ_UNEXPECTED_ERROR);
  EXPECT_EQ(nqGetOrderHistory(0, 0, nullptr), NQ_UNEXPECTED_ERROR);
  // An ID without its NUL is read no further than its width.
  const char unterminated[16] = {'8', '0', '0', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'X', 'X', 'X', 'X', 'X'};
  EXPECT_EQ(nqGetOrderIndex(unterminated, &value), NQ_SUCCESS);
  // Three digits and eight blanks come before the first X. Finding order 800 at index 0 shows that
  // none of the X characters became part of the ID.
  EXPECT_EQ(value, 0);
  S().LoggedOn = false;
  value = 55;
  EXPECT_EQ(nqCountOrders(&value), NQ_NOT_LOGGED_ON);
  // Being logged off still clears the count, so the earlier 55 does not survive as a plausible
  // number.
  EXPECT_EQ(value, 0);
}

// The mark belongs to a single snapshot, not to the order, so the older one must stay unmarked.
TEST_F(OrderQueriesTest, OrderCheckedMarksOnlyTheCurrentSnapshot) {
  TOrderItem* older = Put("900", OS::osWorking, 1);
  TOrderItem* current = Put("900", OS::osPart, 2);
  EXPECT_EQ(nqOrderChecked("901", 'Y'), NQ_INVALID_ORDER_ID);
  ASSERT_EQ(nqOrderChecked("900", 'Y'), NQ_SUCCESS);
  EXPECT_TRUE(current->Checked);
  EXPECT_FALSE(older->Checked);
  EXPECT_EQ(ByID("900").Checked, 'Y');
  EXPECT_EQ(ByID("900", 1).Checked, 'N');
  // Only a capital Y sets the mark; a small y clears the one set before.
  ASSERT_EQ(nqOrderChecked("900", 'y'), NQ_SUCCESS);
  EXPECT_EQ(ByID("900").Checked, 'N');
}

TEST_F(OrderQueriesTest, UserIDFilterNeedsASessionButNoLogon) {
  S().LoggedOn = false;
  EXPECT_FALSE(S().UserIDFilter);
  struct Case {
    char filter;
    bool on;
  };
  // The second Y switches the filter back on so that the small y has something to switch off.
  for (const Case c : {Case{'Y', true}, {'N', false}, {'Y', true}, {'y', false}, {'\0', false}}) {
    EXPECT_EQ(nqSetUserIDFilter(c.filter), NQ_SUCCESS);
    EXPECT_EQ(S().UserIDFilter, c.on) << c.filter;
  }
  ReplaceSession(nullptr);
  EXPECT_EQ(nqSetUserIDFilter('Y'), NQ_NOT_INITIALISED);
}

// The steps remove one obstacle at a time, so each answer also shows which check comes before the
// missing host link.
TEST_F(OrderQueriesTest, StatusQueryChecksTheOrderItsExchangeAndTheHostLink) {
  EXPECT_EQ(nqQueryOrderStatus("1"), NQ_NO_DATA);
  Put("10", OS::osWorking, 1);
  Put("11", OS::osQueued, 1);
  Put("12", OS::osPart, 1);
  Put("13", OS::osORPIPart, 1);
  Put("14", OS::osFilled, 1);
  EXPECT_EQ(nqQueryOrderStatus("19"), NQ_INVALID_ORDER_ID);
  // The exchange takes no status queries yet.
  EXPECT_EQ(nqQueryOrderStatus("10"), NQ_ORPI_NOT_ENABLED);
  // Enabling the exchange lets the next calls get as far as the order's state, where a queued and
  // a filled order are refused.
  S().ExchangeQ->ItemByKey("LME")->QueryEnabled = true;
  EXPECT_EQ(nqQueryOrderStatus("11"), NQ_INVALID_ORDER_STATE);
  EXPECT_EQ(nqQueryOrderStatus("14"), NQ_INVALID_ORDER_STATE);
  // Queryable orders, but no host link to send on.
  for (const char* id : {"10", "12", "13"}) EXPECT_EQ(nqQueryOrderStatus(id), NQ_TRANSACTION_SERVER_DOWN) << id;
  S().LoggedOn = false;
  // Order 10 was stopped by the missing link a moment ago; now the logon check answers first.
  EXPECT_EQ(nqQueryOrderStatus("10"), NQ_NOT_LOGGED_ON);
}

// The receive thread's reconciliation frees and reorders snapshots (a part fill replacing a
// hidden exchange part fill) while the caller reads every snapshot of every order.
TEST_F(OrderQueriesTest, ReadsAreWholeSnapshotsWhileTheReceiveThreadReconciles) {
  constexpr int kOrders = 150;
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    for (int i = 0; i < kOrders; ++i) {
      const std::string id = std::to_string(10000 + i);
      Q().Add(Snapshot(id, OS::osWorking, 10, 10, 0));
      Q().Add(Snapshot(id, OS::osORPIPart, 10, 10, 2));
      Q().Add(Snapshot(id, OS::osPart, 10, 10, 3));
    }
    // Set after the last order is in, which allows the reading loop to end.
    done = true;
  });
  int reads = 0;
  // Goes on until at least one read has succeeded, even if the receiver finishes before the first
  // pass.
  while (!done || reads == 0) {
    std::int32_t count = 0;
    // A failed count is tried again, since the reader may start before the first order arrives.
    if (nqCountOrders(&count) != NQ_SUCCESS) continue;
    for (std::int32_t index = 0; index < count; ++index) {
      std::int32_t snapshots = 0;
      if (nqCountOrderHistory(index, &snapshots) != NQ_SUCCESS) continue;
      for (std::int32_t position = 0; position < snapshots; ++position) {
        TOrderDetailRec record = Stale();
        const int result = nqGetOrderHistory(index, position, &record);
        // The history may have lost a snapshot since it was counted.
        if (result == NQ_INVALID_INDEX) continue;
        ASSERT_EQ(result, NQ_SUCCESS);
        ++reads;
        // IDs run from 10000 to 10149, so any other length would mean a stale or half-written
        // record.
        EXPECT_EQ(std::string(record.OrderID).size(), 5u);
        // The only states the receiver adds are working (3), part filled (7) and the exchange's
        // part fill (12).
        EXPECT_TRUE(record.Status == 3 || record.Status == 7 || record.Status == 12) << +record.Status;
      }
    }
  }
  receiver.join();
  std::int32_t snapshots = 0;
  ASSERT_EQ(nqCountOrderHistory(kOrders - 1, &snapshots), NQ_SUCCESS);
  // Three snapshots were added for the last order, but the part fill took the place of the
  // exchange's, leaving it and the working one.
  EXPECT_EQ(snapshots, 2);
  EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace razadur::testing
