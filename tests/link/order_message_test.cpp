// Order reports in both forms: the states they bring to the order queue with their
// callbacks, confirmations and alerts; the ORPI rule, transferred orders, repeats, unknown
// accounts, contracts and types; malformed and short reports; the clean-up after a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/callback_queue.h"
#include "base/debug_switches.h"
#include "link/order_message.h"
#include "link/tag_value_fields.h"
#include "model/fill_queue.h"
#include "model/margin_order_list.h"
#include "model/model_fixture.h"
#include "model/model_positions.h"
#include "model/order_item.h"
#include "model/order_queue.h"
#include "model/report_queue.h"
#include "model/user_message_queue.h"
#include "razadur.h"
#include "session/session_order_context.h"

namespace razadur::testing {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Fills up with blanks but also cuts longer text, so a column has its exact width and the offsets
// after it hold. Pad("812", 10) is 812 and seven blanks.
std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// An order callback cut down to the fields the tests compare. The defaulted equality lets whole
// vectors of them be compared in one expectation.
struct Announced {
  std::string orderID;
  std::string oldID;
  int status;
  bool operator==(const Announced&) const = default;
};

// GoogleTest uses this to print the values when a comparison fails, for example 812/N7/3.
std::ostream& operator<<(std::ostream& out, const Announced& a) {
  return out << a.orderID << "/" << a.oldID << "/" << a.status;
}

class OrderReportTest : public ModelTest {
 protected:
  // The base set-up runs first because the session's models and queues are used here. On top of it
  // come fresh fill, message and order queues and one contract, two accounts and an order type,
  // the names that Report and Fixed refer to.
  void SetUp() override {
    ModelTest::SetUp();
    ClearCallbacks();
    S().FillQ = std::make_unique<TFillQ>(S().PositionModel.get());
    S().UserMessageQ = std::make_unique<TUserMessageQ>();
    S().OrderQ = std::make_unique<TOrderQ>(S().OrderModel.get());
    TCommodity* commodity = AddCommodity("LME", "CU");
    contract = AddContract(commodity, "F", "MAR27");
    // ACC1 is the default account of both report builders. ACC2 exists so that an order can move
    // to another known account.
    for (const char* name : {"ACC1", "ACC2"}) {
      auto item = std::make_unique<TTraderAccountItem>();
      item->TraderAccount = name;
      item->Tradable = true;
      S().TraderAccountQ->AddItem(std::move(item));
    }
    // With LIMIT registered, ordinary reports find their order type, and only tests that name
    // another type see one created.
    auto limit = std::make_unique<TOrderTypeItem>();
    limit->SetExchangeName("LME");
    limit->Name = "LIMIT";
    limit->OrderTypeID = 2;
    S().OrderTypeQ->AddItem(std::move(limit));
    S().NotifyAllMessages = true;
  }
  void TearDown() override {
    ClearCallbacks();
    ModelTest::TearDown();
  }

  // A 3601 of order `id` on the test contract; `extra` replaces or adds fields.
  static Fields Report(const std::string& id, const std::string& status, Fields extra = {}) {
    // Defaults describe a buy order of 5 lots with nothing filled. OHSq and Seq are absent on
    // purpose, so a test that needs either sequence has to add it.
    Fields fields = {{"Msg", "3601"}, {"OID", id}, {"Sts", status}, {"Fil", "0"}, {"TA", "ACC1"}, {"Ex", "LME"}, {"C", "CU"}, {"CD", "MAR27"}, {"OTy", "LIMIT"}, {"BS", "1"}, {"Pr", "100.5"}, {"TLt", "5"}, {"ALt", "5"}, {"Flg", "1"}, {"HRx", "20261226101500"}};
    // A tag already among the defaults is overwritten in place and a new one is appended, so no
    // tag appears twice. {"TLt", "8"} turns the 5 into 8, while {"OHSq", "1"} adds a field.
    for (auto& [tag, value] : extra) {
      bool replaced = false;
      for (auto& field : fields) {
        if (field.first == tag) {
          field.second = value;
          replaced = true;
        }
      }
      if (!replaced) fields.emplace_back(tag, value);
    }
    return fields;
  }

  // Builds the tag-value text, parses it and passes it to a new TMOrder. As the message object
  // lives for one report only, whatever one report leaves for the next is held in the session.
  void Host(const Fields& pairs) {
    std::string text;
    for (const auto& [tag, value] : pairs) text += tag + "=" + value + '\x01';
    TFieldsList fields;
    fields.SetFields(text);
    TMOrder(S()).ReceiveFields(fields);
  }

  // The fixed-width form, 400 bytes.
  static std::string Fixed(const std::string& code, const std::string& id, const std::string& status,
                           const std::string& filled = "0", const std::string& goodTill = "20270301") {
    // The columns follow each other without separators, so each width shifts all that comes after
    // it. The account, for example, starts at 4 + 10 + 30 + 10 = 54. Status has two characters, so
    // a longer one would be cut here.
    std::string text = code + Pad(id, 10) + Pad("EX" + id, 30) + Pad("USR", 10) + Pad("ACC1", 20) +
                       Pad("LIMIT", 10) + Pad("", 3) + Pad("LME", 10) + Pad("CU", 10) + Pad("MAR27", 50) + "1" +
                       Pad("100.5", 10) + Pad("0", 10) + Pad("5", 10) + Pad("5", 10) + Pad(status, 2) +
                       Pad(filled, 10) + Pad("100.5", 10) + "20261226" + "101500" + "20261226" + "101501" +
                       "20261226" + "101502" + "20261226" + "101503" + " " + "C" + Pad("", 3) + Pad("", 10) +
                       Pad("reason", 60) + Pad("42", 10) + goodTill + Pad("", 6) + Pad("fixed ref", 25);
    return text;
  }
  // The length is passed along with the bytes, which is what lets a test hand over a report that
  // is cut short.
  void Price(const std::string& text) {
    TMOrder(S()).Receive(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
  }

  // Empties the callback queue and keeps the order callbacks only; other kinds are taken off and
  // discarded. A second call therefore shows just what was announced since the first.
  std::vector<Announced> TakeOrders() {
    std::vector<Announced> announced;
    while (auto record = TakeCallback()) {
      if (record->kind != nqOrder) continue;
      nqOrderCallbackRecord order;
      // Copied rather than cast, because the payload bytes need not be aligned for the record
      // type.
      std::memcpy(&order, record->payload.data(), sizeof order);
      announced.push_back({order.OrderID, order.OldOrderID, order.Status});
    }
    return announced;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < S().UserMessageQ->Count(); ++i) texts.push_back(S().UserMessageQ->ItemAt(i)->Content);
    return texts;
  }
  TOrderItem* Current(const std::string& id) { return S().OrderQ->GetCurrentOrder(id); }
  // Gives -1 when there is no current order, so a missing order fails a comparison instead of
  // being dereferenced.
  int CurrentStatus(const std::string& id) {
    const TOrderItem* current = Current(id);
    return current != nullptr ? static_cast<int>(current->OrderStatus) : -1;
  }
  // Null means either that the account has no margin list for the test contract or that the list
  // lacks the order.
  const TMarginOrderItem* MarginItem(const std::string& account, const std::string& id) {
    TMarginOrderList* list = S().TraderAccountQ->FindOrAdd(account)->MarginOrders.Find(*contract);
    return list != nullptr ? list->Find(id) : nullptr;
  }

  TContractItem* contract = nullptr;
};

TEST_F(OrderReportTest, ReportsTakeOrdersThroughTheirStatesWithCallbacksConfirmationsAndAlerts) {
  struct Step {
    std::string id;
    std::string status;
    Fields extra;
    int current;          // the order's status afterwards
    int announced;        // in the callback
    std::string message;  // the user message it adds, if any
  };
  // Rows run in order and build on each other: the later rows of an order rely on the state its
  // earlier ones left. OHSq rises within an order so that each report becomes its current state.
  const std::vector<Step> steps = {
      {"101", "2", {{"OHSq", "1"}, {"Seq", "1"}}, 2, 2, "Order received by host for 101"},
      {"101", "3", {{"OHSq", "2"}, {"Seq", "2"}}, 3, 3, ""},
      {"101", "7", {{"OHSq", "3"}, {"Seq", "3"}, {"Fil", "2"}}, 7, 7, ""},
      {"101", "10", {{"OHSq", "4"}, {"Seq", "4"}, {"Fil", "5"}}, 10, 10, ""},
      // Cancelled: the host reports the order at the lots it filled.
      {"102", "3", {{"OHSq", "1"}}, 3, 3, ""},
      {"102", "11", {{"OHSq", "2"}}, 11, 11, "Cancellation received by host for order 102"},
      {"102", "5", {{"OHSq", "3"}, {"TLt", "0"}, {"ALt", "0"}}, 5, 5, ""},
      // Refused, with the alert that names the state it left.
      {"103", "2", {{"OHSq", "1"}}, 2, 2, "Order received by host for 103"},
      {"103", "4", {{"OHSq", "2"}, {"OSt", "2"}, {"Txt", "Price out of range"}}, 4, 4, "Order ID: 103 Sent  rejected due to Price out of range"},
      // Amended: the host takes the amendment and confirms it working at the new lots.
      {"104", "3", {{"OHSq", "1"}}, 3, 3, ""},
      {"104", "12", {{"OHSq", "2"}, {"TLt", "8"}, {"ALt", "5"}}, 12, 12, "Amendment received by host for order 104"},
      {"104", "3", {{"OHSq", "3"}, {"TLt", "8"}, {"ALt", "8"}, {"Pr", "99"}}, 3, 3, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.id + " status " + step.status);
    // Messages pile up over the steps, so each step is judged by how many it adds.
    const std::int32_t messagesBefore = S().UserMessageQ->Count();
    Host(Report(step.id, step.status, step.extra));
    EXPECT_EQ(CurrentStatus(step.id), step.current);
    // Each report gives exactly one callback, with the same ID twice because none of these orders
    // is renamed.
    EXPECT_EQ(TakeOrders(), (std::vector<Announced>{{step.id, step.id, step.announced}}));
    const std::vector<std::string> messages = Messages();
    if (step.message.empty()) {
      EXPECT_EQ(S().UserMessageQ->Count(), messagesBefore);
    } else {
      // The count shows that one message was added, and the search that it has the expected text,
      // wherever the queue placed it.
      ASSERT_EQ(S().UserMessageQ->Count(), messagesBefore + 1);
      EXPECT_NE(std::find(messages.begin(), messages.end(), step.message), messages.end());
    }
  }
  // The histories hold every state; the sent watch ended with the working report.
  EXPECT_EQ(S().OrderQ->FindOrderList("101", false)->Count(), 4);
  // Orders 101 and 103 were both reported as sent. The first left the watch by working, the second
  // by being refused.
  EXPECT_EQ(S().OrderQ->WatchLists().Sent.Count(), 0u);
  // Order 102 was waiting for its cancellation in status 11 until status 5 settled it.
  EXPECT_EQ(S().OrderQ->WatchLists().Cancel.Count(), 0u);
  EXPECT_EQ(Current("104")->TargetLots, 8);
  EXPECT_DOUBLE_EQ(Current("104")->Price, 99);
  // Margin items follow the orders that hold margin, and leave the ones that are over.
  ASSERT_NE(MarginItem("ACC1", "104"), nullptr);
  // The margin item shows the amended 8 lots, not the 5 the order started with.
  EXPECT_EQ(MarginItem("ACC1", "104")->Lots, 8);
  EXPECT_EQ(MarginItem("ACC1", "103"), nullptr);
  EXPECT_EQ(MarginItem("ACC1", "102"), nullptr);
  // The contract's prices are followed from the first report on.
  EXPECT_TRUE(contract->ForcedSubscription);
  // Four orders on the same contract share one position entry.
  EXPECT_EQ(S().ContractQ->Positions().size(), 1u);
  // The alert is an alert; confirmations are normal messages.
  for (std::int32_t i = 0; i < S().UserMessageQ->Count(); ++i) {
    const TUserMessage* message = S().UserMessageQ->ItemAt(i);
    // Only the refusal's text begins with "Order ID:", so the prefix tells the one alert from the
    // confirmations.
    EXPECT_EQ(message->IsAlert, message->Content.starts_with("Order ID:") ? TAlert::alAlert : TAlert::alNormal);
  }
}

TEST_F(OrderReportTest, AcknowledgementOfALocalOrderRenamesItAndAnnouncesTheLocalID) {
  // A locally entered order that the host has not yet numbered. The report below carries 812 and
  // nowhere N7, so the two can't be matched by ID. Price, lots, side, client date and time,
  // account and XRefP are therefore set to the values that Fixed writes.
  auto local = std::make_unique<TOrderItem>(S().OrderModel.get());
  local->ID = "N7";
  local->OrderStatus = TOrderStatus::osQueued;
  local->TargetLots = 5;
  local->Price = 100.5;
  local->BuySell = TPurchase::Buy;
  local->DateClientSent = "20261226";
  local->TimeClientSent = "101500";
  local->Contract = contract;
  local->OrderType = S().OrderTypeQ->Find("LME", "LIMIT");
  local->TraderAccount = S().TraderAccountQ->FindOrAdd("ACC1");
  local->XRefP = 42;
  S().OrderQ->Add(std::move(local));
  // Drops whatever adding the order announced, so that only the acknowledgement's callback is left
  // to compare.
  ClearCallbacks();

  Price(Fixed("0074", "812", "3"));
  // The callback pairs the host's number with the local ID, which tells its receiver which of its
  // own orders was numbered.
  EXPECT_EQ(TakeOrders(), (std::vector<Announced>{{"812", "N7", 3}}));
  // The history moves as a whole: nothing remains under N7, and 812 holds both the queued entry
  // and the working one.
  EXPECT_EQ(S().OrderQ->FindOrderList("N7", false), nullptr);
  const TOrderList* history = S().OrderQ->FindOrderList("812", false);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->Count(), 2);
  EXPECT_EQ(history->CurrentOrder()->OrderStatus, TOrderStatus::osWorking);
}

TEST_F(OrderReportTest, FixedWidthReportsAreLengthCheckedAndReadByOffset) {
  const std::string full = Fixed("0072", "900", "3", "0", "00010101");
  // Checks the builder itself: if its columns did not add up to the full length, the offsets
  // tested below would mean nothing.
  ASSERT_EQ(full.size(), static_cast<std::size_t>(kFixedOrderLength));
  // One byte short used to be read past its end: it is traced and dropped.
  Price(full.substr(0, kFixedOrderLength - 1));
  EXPECT_EQ(S().OrderQ->Count(), 0);
  EXPECT_NE(TraceText().find("TMOrder: message too short (399 of 400 bytes), dropped"), std::string::npos);

  Price(full);
  const TOrderItem* entry = Current("900");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->ExchangeID, "EX900");
  EXPECT_EQ(entry->UserName, "USR");
  EXPECT_EQ(entry->OpenOrClose, 'C');
  EXPECT_EQ(entry->NonExecReason, "reason");
  EXPECT_EQ(entry->XRefP, 42);
  EXPECT_EQ(entry->GoodTillDate, "") << "00010101 means none";
  EXPECT_EQ(entry->Reference(), "fixed ref");
  EXPECT_EQ(entry->DateExchangeAcknowledged, "20261226");
  // The report holds four date and time pairs whose times differ by a second each, so reading the
  // wrong pair would show. This one is the last.
  EXPECT_EQ(entry->TimeExchangeAcknowledged, "101503");
  EXPECT_EQ(TakeOrders(), (std::vector<Announced>{{"900", "900", 3}}));

  // An amendment history of a download goes below the current state.
  Price(Fixed("0079", "900", "12"));
  // The 0079 entry joins the history, yet the order still stands at working: its status 12 does
  // not become the current state.
  EXPECT_EQ(S().OrderQ->FindOrderList("900", false)->Count(), 2);
  EXPECT_EQ(CurrentStatus("900"), 3);
  // An unknown account or contract drops the report silently.
  std::string unknown = full;
  // Offset 54 is where the account column starts. The replacement has the same 20 characters, so
  // the length check still passes and the account alone causes the drop.
  unknown.replace(54, 20, Pad("NOBODY", 20));
  Price(unknown);
  EXPECT_EQ(S().OrderQ->FindOrderList("900", false)->Count(), 2);
}

TEST_F(OrderReportTest, StatusesOutsideTheEnumerationAreDropped) {
  // 256 and 300 do not fit into one byte and would come out as 0 and 44 if narrowed, so the range
  // has to be checked on the full number. The trace must also show the status as it was sent.
  for (const std::string status : {"22", "255", "256", "300", "-1"}) {
    SCOPED_TRACE(status);
    Host(Report("120", status));
    EXPECT_EQ(S().OrderQ->Count(), 0);
    EXPECT_NE(TraceText().find("Order message with status " + status + " for order 120 is outside the order statuses"),
              std::string::npos);
  }
  // The fixed-width column holds two characters, so 99 stands in for an out-of-range status in
  // this form.
  Price(Fixed("0072", "121", "99"));
  EXPECT_EQ(S().OrderQ->Count(), 0);
  EXPECT_TRUE(TakeOrders().empty());
  EXPECT_EQ(S().UserMessageQ->Count(), 0);
}

TEST_F(OrderReportTest, ReportsWithoutAnOrderIDAreDroppedAndJoinNoUnnumberedOrder) {
  // An order entered and not yet numbered: its history has no ID.
  auto unnumbered = std::make_unique<TOrderItem>(S().OrderModel.get());
  // The ID is left unset. A report with an empty ID must not be taken for a further state of this
  // order.
  unnumbered->OrderStatus = TOrderStatus::osQueued;
  unnumbered->Contract = contract;
  S().OrderQ->Add(std::move(unnumbered));
  ASSERT_EQ(S().OrderQ->Count(), 1);
  ClearCallbacks();
  Host(Report("", "3"));
  // In the fixed-width form a missing ID is a column of ten blanks, which has to count as empty
  // too.
  Price(Fixed("0072", "", "3"));
  EXPECT_EQ(S().OrderQ->Count(), 1);
  // The number of histories alone would not show a wrong join, so the entries within the one
  // history are counted as well.
  EXPECT_EQ(S().OrderQ->HistoryAt(0)->Count(), 1);
  EXPECT_EQ(S().OrderQ->HistoryAt(0)->CurrentOrder()->OrderStatus, TOrderStatus::osQueued);
  EXPECT_TRUE(TakeOrders().empty());
  EXPECT_NE(TraceText().find("Order message without an order ID, dropped"), std::string::npos);
}

TEST_F(OrderReportTest, DebuggingWritesEachFormsOrderDump) {
  // The switch has to be on before the reports are handled, as the dumps are written while they
  // are read.
  EnableDebugSwitches(kDebugging);
  Host(Report("210", "3", {{"EID", "E210"}, {"XR", "9"}, {"Pri", "4"}, {"RAN", "Y"}}));
  Price(Fixed("0072", "211", "3"));
  const std::string trace = TraceText();
  // Report sends no user name, so its line shows the label with nothing after it. Lines within a
  // dump end in \r\n.
  EXPECT_NE(trace.find("Order.ReceiveFields:\r\n  ID        210\r\n  ExchId    E210\r\n  Xrefp     9\r\n"
                       "  UserName  \r\n  TrdAccnt  ACC1\r\n  OrderType LIMIT\r\n  Market    LME\r\n"
                       "  Contract  CU\r\n  Date      MAR27\r\n  BuySell   1\r\n  Price     100.5\r\n"
                       "  Status    3\r\n"),
            std::string::npos);
  EXPECT_NE(trace.find("\r\n  Good Till Date \r\n  Priority 4\r\n"), std::string::npos);
  // The last line is followed by the trace's own \n alone, with no \r before it.
  EXPECT_NE(trace.find("\r\n  MaxClipSzie 0\r\n  Randomise Y\n"), std::string::npos) << "no break after the last";
  // The fixed-width dump pads its labels to a wider column than the tag-value dump, so the two
  // texts can't share one expectation.
  EXPECT_NE(trace.find("Order.Receive:\r\n  ID              211\r\n  ExchId          EX211\r\n"
                       "  Xrefp           42\r\n  UserName        USR\r\n  TrdAccnt        ACC1\r\n"
                       "  OrderType       LIMIT\r\n  Market          LME\r\n  Contract        CU\r\n"
                       "  Date            MAR27\r\n"),
            std::string::npos);
  EXPECT_NE(trace.find("\r\n  Good Till Date  20270301\r\n  Reference       fixed ref\n"), std::string::npos);
}

TEST_F(OrderReportTest, QuoteIDAndTimeOutAreReadFromTheFreeReferenceWithinItsEnd) {
  struct Case {
    std::string bigRef;
    std::string quoteID;
    std::int32_t timeOut;
  };
  // A value runs to the next bar or to the end of the text, and the keys may stand in either
  // order. A key at the very end, with or without its equals sign, gives an empty ID or 0, and so
  // does a time-out that is not a number.
  const std::vector<Case> cases = {
      {"ABC|QUOTEID=Q77|TIMEOUT=30|X", "Q77", 30},
      {"ABC|QUOTEID=Q77", "Q77", 0},
      {"QUOTEID=", "", 0},
      {"X|QUOTEID", "", 0},
      {"TIMEOUT", "", 0},
      {"TIMEOUT=", "", 0},
      {"TIMEOUT=abc|QUOTEID=Z", "Z", 0},
  };
  int sequence = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bigRef);
    // All cases are reports of the same order. The rising OHSq makes each one the current state,
    // so Current returns the entry of the case just sent.
    Host(Report("130", "3", {{"BgRf", c.bigRef}, {"OHSq", std::to_string(++sequence)}}));
    const TOrderItem* entry = Current("130");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->BigRefField, c.bigRef);
    EXPECT_EQ(entry->QuoteID, c.quoteID);
    EXPECT_EQ(entry->TimeOut, c.timeOut);
  }
}

TEST_F(OrderReportTest, TransferredOrderLeavesEveryListBeforeItsHistoryIsFreed) {
  S().VLOK = true;
  Host(Report("140", "3", {{"OHSq", "1"}, {"GUID", "{ORDER-140}"}}));
  ASSERT_NE(MarginItem("ACC1", "140"), nullptr);
  // A cancellation under way.
  S().OrderQ->WatchLists().Cancel.Add(Current("140"));
  // Order 141 is a bystander: its entry on the sent watch must survive the transfer of 140.
  Host(Report("141", "2", {{"OHSq", "1"}}));
  TOrderItem* current = Current("140");
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(S().OrderQ->WatchLists().Cancel.Count(), 1u);
  EXPECT_EQ(S().OrderQ->WatchLists().Sent.Count(), 1u) << "141 waits on the sent watch";
  // Taken while 140 still refers to the contract. The transfer must give back that one reference
  // and no other, hence the minus one below.
  const std::size_t ownersBefore = contract->OwnerCount();
  ClearCallbacks();

  Host(Report("140", "20", {{"Txt", "Order moved to another desk"}}));
  EXPECT_EQ(S().OrderQ->FindOrderList("140", false), nullptr);
  EXPECT_EQ(contract->OwnerCount(), ownersBefore - 1);
  EXPECT_EQ(S().OrderQ->WatchLists().Cancel.Count(), 0u);
  EXPECT_EQ(S().OrderQ->WatchLists().Sent.Count(), 1u);
  EXPECT_EQ(MarginItem("ACC1", "140"), nullptr);
  // A transfer is announced with an empty old ID, unlike ordinary reports, which repeat the
  // order's ID there.
  EXPECT_EQ(TakeOrders(), (std::vector<Announced>{{"140", "", 20}}));
  // The alert is at index 0 although the confirmation of 141 was made before it.
  const TUserMessage* alert = S().UserMessageQ->ItemAt(0);
  EXPECT_EQ(alert->Content, "Order moved to another desk");
  EXPECT_EQ(alert->IsAlert, TAlert::alAlert);

  // A text that starts with *:*: is still stored unchanged, but it is marked as suppressed instead
  // of as an alert.
  Host(Report("141", "20", {{"Txt", "*:*:quiet move"}}));
  EXPECT_EQ(S().OrderQ->WatchLists().Sent.Count(), 0u);
  const std::vector<std::string> messages = Messages();
  const TUserMessage* quiet = nullptr;
  for (std::int32_t i = 0; i < S().UserMessageQ->Count(); ++i) {
    if (S().UserMessageQ->ItemAt(i)->Content == "*:*:quiet move") quiet = S().UserMessageQ->ItemAt(i);
  }
  ASSERT_NE(quiet, nullptr);
  EXPECT_EQ(quiet->IsAlert, TAlert::alSuppress);
  // The heartbeat's watch step finds nothing freed.
  S().OrderQ->WatchLists().Tick();
}

// Once armed, fails where the order queue hands an acknowledged order on to the amending
// list: the last step of the hand-over, after the report is kept.
class FailingAmendingContext : public TSessionOrderContext {
 public:
  using TSessionOrderContext::TSessionOrderContext;
  // Replaces the hand-over with one that fails on demand and otherwise does nothing.
  void ProcessAmendingOrder(std::string_view) override {
    if (armed) throw std::runtime_error("amending list failed");
  }
  // Starts unarmed so that the order's first report goes through and leaves a margin item to be
  // moved.
  bool armed = false;
};

TEST_F(OrderReportTest, CleanUpRunsWhenAStepFails) {
  FailingAmendingContext failing(S());
  S().OrderQ = std::make_unique<TOrderQ>(&failing);
  // The order queue holds a pointer to the local failing context, while the session outlives this
  // function. Locals are destroyed in reverse order, so this guard drops the queue before the
  // context goes, also when an ASSERT returns early.
  struct DropQueue {
    TClassAPI& session;
    ~DropQueue() { session.OrderQ.reset(); }
  } dropQueue{S()};
  Host(Report("150", "3", {{"OHSq", "1"}}));
  ASSERT_NE(MarginItem("ACC1", "150"), nullptr);
  EnableDebugSwitches(kDebugging);
  failing.armed = true;

  // The order moves to another account with more lots, and the hand-over fails.
  EXPECT_THROW(Host(Report("150", "3", {{"OHSq", "2"}, {"TLt", "8"}, {"ALt", "8"}, {"TA", "ACC2"}})),
               std::runtime_error);
  // The failure comes after the report was kept, so the order already shows the new lots.
  ASSERT_EQ(CurrentStatus("150"), 3);
  EXPECT_EQ(Current("150")->TargetLots, 8);
  // The margin items were put right although the hand-over failed.
  EXPECT_EQ(MarginItem("ACC1", "150"), nullptr);
  // The margin must have left ACC1 and arrived at ACC2 with 8 lots; an item in both accounts or in
  // neither would misstate what the order holds.
  ASSERT_NE(MarginItem("ACC2", "150"), nullptr);
  EXPECT_EQ(MarginItem("ACC2", "150")->Lots, 8);
  // The handling ended with its blank trace line: the stamp, then " ".
  const std::string trace = TraceText();
  bool blankLine = false;
  std::size_t start = 0;
  while (start < trace.size()) {
    // When no line break is left, find returns npos and the minimum picks the end of the text, so
    // a last line without a break is still looked at.
    const std::size_t end = std::min(trace.find('\n', start), trace.size());
    const std::string line = trace.substr(start, end - start);
    // Looks for a line whose first blank is its second to last character, that is, a stamp without
    // blanks followed by exactly two of them. With a stamp of 8 characters the line has 10 and its
    // first blank is at index 8.
    if (line.size() > 2 && line.ends_with("  ") && line.find(' ') == line.size() - 2) blankLine = true;
    start = end + 1;
  }
  EXPECT_TRUE(blankLine);
}

TEST_F(OrderReportTest, OrderDetailForTheTradeReportIsNotKeptAndTouchesNoWatch) {
  Host(Report("160", "2", {{"OHSq", "1"}}));
  ASSERT_EQ(S().OrderQ->WatchLists().Sent.Count(), 1u);
  ClearCallbacks();
  const std::int32_t messages = S().UserMessageQ->Count();
  // Flg 4 marks the report as a detail for the trade report. It names an order already on the sent
  // watch, so any change to the history or the watch would show below.
  Host(Report("160", "2", {{"Flg", "4"}, {"OHSq", "2"}, {"Seq", "9"}}));
  // Unknown contract: a detail is not dropped for it.
  Host(Report("161", "10", {{"Flg", "4"}, {"CD", "NOSUCH"}}));
  EXPECT_EQ(S().OrderQ->FindOrderList("160", false)->Count(), 1);
  EXPECT_EQ(S().OrderQ->FindOrderList("161", false), nullptr);
  EXPECT_EQ(S().OrderQ->WatchLists().Sent.Count(), 1u) << "the order's own entry stays on its watch";
  EXPECT_TRUE(TakeOrders().empty());
  // Only the detail of 160 adds a message; the one of 161 has status 10, which has no
  // confirmation.
  EXPECT_EQ(S().UserMessageQ->Count(), messages + 1) << "the detail in status 2 is confirmed";
  EXPECT_EQ(TraceText().find("No Such Contract LME\\CU\\NOSUCH"), std::string::npos);
}

// Details of the day's orders go to the trade report of their trade date; one of an unknown
// contract shows the commodity and contract date that the message names, each in its column.
TEST_F(OrderReportTest, OrderDetailsReachTheTradeReportOfTheirDay) {
  // The shared set-up replaces no report queue, so this test puts its own in place before the
  // first detail arrives.
  S().ReportQ = std::make_unique<TReportQ>();
  const Fields filled = {{"Flg", "4"}, {"TrD", "20261224"}, {"Fil", "3"}, {"AvP", "101.25"}, {"DF", "20261224093015"}};
  // Both variants copy the filled fields and change one thing, the contract date or the side, so
  // the three details share their trade date and account.
  Fields unknown = filled;
  unknown.push_back({"CD", "NOSUCH"});
  Fields sold = filled;
  sold.push_back({"BS", "2"});
  Host(Report("180", "10", filled));
  Host(Report("181", "10", unknown));
  Host(Report("182", "10", sold));
  // Three details of the same trade date end up in one report.
  ASSERT_EQ(S().ReportQ->Count(), 1);
  // The report is found under the trade date written out: 20261224 becomes Thu 24-DEC-2026.
  TReportItem* report = S().ReportQ->Find("Thu 24-DEC-2026", 0);
  ASSERT_NE(report, nullptr);
  // All three details are for ACC1, so the report has a single account section.
  ASSERT_EQ(report->TraderAccReportQ.size(), 1u);
  const std::string section = report->TraderAccReportQ[0]->GetText();
  EXPECT_NE(section.find("181       LME       CU       NOSUCH              Buy           3"), std::string::npos) << section;
  // The DF value 20261224093015 appears as a date and a time, with a point before the seconds.
  EXPECT_NE(section.find("24-DEC-2026 09:30.15"), std::string::npos);
  // Orders 180 and 181 bought 3 lots each and 182 sold 3, so 6 bought less 3 sold leaves 3. The
  // detail with the unknown contract counts as well.
  EXPECT_NE(section.find("Total Bought = 6  Total Sold = 3  Todays Position = 3"), std::string::npos);
  EXPECT_EQ(S().OrderQ->FindOrderList("180", false), nullptr);
}

TEST_F(OrderReportTest, RepeatedReportsAreDroppedAndSequenceZeroNeverRepeats) {
  Host(Report("170", "3", {{"OHSq", "1"}, {"Seq", "55"}}));
  // The same Seq makes this a repeat even though its status, OHSq and lots differ, so the order
  // stays at working.
  Host(Report("170", "7", {{"OHSq", "2"}, {"Seq", "55"}, {"Fil", "1"}}));
  EXPECT_EQ(CurrentStatus("170"), 3);
  EXPECT_NE(TraceText().find("Order message previously received.  Order ID : 170, Sequence : 55"), std::string::npos);
  // Neither report of 171 carries a Seq. Both are taken, so a missing sequence is not held against
  // the one before.
  Host(Report("171", "3", {{"OHSq", "1"}}));
  Host(Report("171", "7", {{"OHSq", "2"}, {"Fil", "1"}}));
  EXPECT_EQ(CurrentStatus("171"), 7);
  // One callback for 170, whose repeat was dropped, and two for 171.
  EXPECT_EQ(TakeOrders().size(), 3u);
}

TEST_F(OrderReportTest, ORPIStatesCountAsWorkingOnlyOnASentOrderInTheGEnvironments) {
  struct Case {
    char environment;
    std::string first;  // the order's state before
    int expected;       // after the ORPI report; -1: the report was dropped
  };
  // In G, in either case of the letter, a sent order becomes working, while one already working or
  // not known at all drops the report. In C the status stays as sent by the host, 13.
  const std::vector<Case> cases = {{'G', "2", 3}, {'g', "2", 3}, {'G', "3", -1}, {'G', "", -1}, {'C', "2", 13}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "18" + std::to_string(n++);
    SCOPED_TRACE(std::string(1, c.environment) + " after " + c.first);
    S().Environment = c.environment;
    // An empty first state means that the order is unknown when the ORPI report arrives.
    if (!c.first.empty()) Host(Report(id, c.first, {{"OHSq", "1"}}));
    ClearCallbacks();
    Host(Report(id, "13", {{"OHSq", "2"}, {"Fil", "5"}}));
    if (c.expected < 0) {
      EXPECT_TRUE(TakeOrders().empty());
      // After a dropped report the history holds just the earlier state, or does not exist if
      // there was none.
      EXPECT_EQ(S().OrderQ->FindOrderList(id, false) == nullptr ? 0 : S().OrderQ->FindOrderList(id, false)->Count(),
                c.first.empty() ? 0 : 1);
    } else {
      EXPECT_EQ(TakeOrders().size(), 1u);
      const TOrderList* history = S().OrderQ->FindOrderList(id, false);
      ASSERT_EQ(history->Count(), 2);
      // The entry of the ORPI report is picked by its OHSq of 2, so the check does not depend on
      // which position the history gives it.
      const TOrderItem* report = history->At(0)->OrderHistorySeq == 2 ? history->At(0) : history->At(1);
      EXPECT_EQ(static_cast<int>(report->OrderStatus), c.expected);
      // When the report counts as working, its 5 filled lots are not taken over; when it keeps
      // status 13 they are.
      EXPECT_EQ(report->Filled, c.expected == 3 ? 0 : 5);
    }
  }
}

TEST_F(OrderReportTest, UnknownAccountsContractsAndOrderTypesAndAbsentFields) {
  // A confirmation is made before the account is looked at.
  Host(Report("190", "2", {{"TA", "NOBODY"}}));
  EXPECT_EQ(S().OrderQ->Count(), 0);
  // The report was dropped for its account, yet its confirmation is there, and it is the only
  // message.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Order received by host for 190"});
  EXPECT_NE(TraceText().find("No Such Account NOBODY"), std::string::npos);
  Host(Report("191", "3", {{"CD", "NOSUCH"}}));
  EXPECT_EQ(S().OrderQ->Count(), 0);
  EXPECT_NE(TraceText().find("No Such Contract LME\\CU\\NOSUCH"), std::string::npos);

  // AggOrder was not registered by the set-up. The first report that names it creates it with the
  // fixed ID 25 and without the auto-created mark, unlike other unknown types. A batch ID or type
  // of 0 is read as none.
  Host(Report("192", "3", {{"OTy", "AggOrder"}, {"BtID", "0"}, {"BtTy", "0"}}));
  const TOrderTypeItem* aggregate = S().OrderTypeQ->Find("LME", "AggOrder");
  ASSERT_NE(aggregate, nullptr);
  EXPECT_EQ(aggregate->OrderTypeID, 25);
  EXPECT_FALSE(aggregate->AutoCreated);
  const TOrderItem* entry = Current("192");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->OrderType, aggregate);
  EXPECT_EQ(entry->BatchID, "");
  EXPECT_EQ(entry->BatchType, "");
  // The report carries none of these four tags, so the values here and in the next three lines are
  // the defaults for absent fields.
  EXPECT_EQ(entry->OpenOrClose, 'O');
  EXPECT_EQ(entry->ProfitLevel, 'N');
  EXPECT_EQ(entry->Randomise, ' ');
  EXPECT_EQ(entry->DoneForDay, 'N');
  EXPECT_EQ(entry->ExchangeName, "LME");
  // The done-for-day flag stands until a report carries another.
  Host(Report("192", "12", {{"OTy", "AggOrder"}, {"DFD", "Y"}, {"OHSq", "2"}}));
  EXPECT_EQ(Current("192")->DoneForDay, 'Y');
  // This report has no DFD, so the Y of the report before it carries over instead of falling back
  // to the default N.
  Host(Report("192", "3", {{"OTy", "AggOrder"}, {"OHSq", "3"}}));
  EXPECT_EQ(Current("192")->DoneForDay, 'Y');

  // Two reports name the same unknown type, but only the first may add an item; the second has to
  // find it.
  const std::int32_t types = S().OrderTypeQ->Count();
  Host(Report("193", "3", {{"OTy", "ICEBERG"}}));
  Host(Report("194", "3", {{"OTy", "ICEBERG"}}));
  const TOrderTypeItem* made = S().OrderTypeQ->Find("LME", "ICEBERG");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->OrderTypeID, 0);
  EXPECT_TRUE(made->AutoCreated);
  EXPECT_EQ(S().OrderTypeQ->Count(), types + 1);
}

TEST_F(OrderReportTest, DownloadedReportsAreStoredWithoutCallbacksOrConfirmations) {
  S().Downloading = true;
  // Outside a download an unknown account drops the report, as for order 190. Here it is kept, and
  // the history counted below includes it.
  Host(Report("200", "2", {{"OHSq", "1"}, {"TA", "NEWACC"}}));
  // Joins the history without becoming current: the order still stands at status 2 afterwards.
  Host(Report("200", "12", {{"OHSq", "2"}, {"Flg", "3"}}));
  S().Downloading = false;
  const TOrderList* history = S().OrderQ->FindOrderList("200", false);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->Count(), 2);
  EXPECT_EQ(CurrentStatus("200"), 2);
  EXPECT_NE(S().TraderAccountQ->FindOrAdd("NEWACC"), nullptr) << "made while downloading";
  EXPECT_TRUE(TakeOrders().empty());
  // Status 2 would be confirmed with a message outside a download; here nothing is added.
  EXPECT_EQ(S().UserMessageQ->Count(), 0);

  // A transfer met while downloading: no order callback, but its alert is announced as ever.
  S().Downloading = true;
  Host(Report("200", "20", {{"Txt", "Order moved to another desk"}}));
  S().Downloading = false;
  // The transfer removes the history during a download just as it does at other times.
  EXPECT_EQ(S().OrderQ->FindOrderList("200", false), nullptr);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Order moved to another desk"});
  std::vector<std::int32_t> kinds;
  while (auto record = TakeCallback()) kinds.push_back(record->kind);
  // Exactly one callback is left, the one for the alert's message, which shows that the order
  // callback was held back.
  EXPECT_EQ(kinds, std::vector<std::int32_t>{nqMessage});
}

}  // namespace
}  // namespace razadur::testing
