// Object-status messages applied by the UUID message thread to what the order and fill
// reports registered: activation, deactivation and expiry of an order and its fills, lists of
// UUIDs, unknown UUIDs and actions, stale order entries, and members freed before a message.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/callback_queue.h"
#include "link/fill_message.h"
#include "link/order_message.h"
#include "link/tag_value_fields.h"
#include "support/host_fields.h"
#include "model/fill_queue.h"
#include "model/model_positions.h"
#include "model/model_fixture.h"
#include "model/order_item.h"
#include "model/order_queue.h"
#include "model/user_message_queue.h"
#include "model/uuid_objects.h"
#include "razadur.h"

namespace razadur::testing {
namespace {

class UUIDStatusTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ClearCallbacks();
    S().FillQ = std::make_unique<TFillQ>(S().PositionModel.get());
    S().UserMessageQ = std::make_unique<TUserMessageQ>();
    S().OrderQ = std::make_unique<TOrderQ>(S().OrderModel.get());
    contract_ = AddContract(AddCommodity("LME", "CU"), "F", "MAR27");
    AddAccount("ACC1", true);
    AddOrderType("LME", "LIMIT", 2, 1);
    S().VLOK = true;
  }
  void TearDown() override {
    ClearCallbacks();
    ModelTest::TearDown();
  }

  // A 3601 of order `id` with the status, in the group `uuid`.
  void Order(const std::string& id, const std::string& status, const std::string& uuid, int sequence) {
    const TFieldsList fields = HostFields({{"Msg", "3601"}, {"OID", id}, {"Sts", status}, {"Fil", "0"}, {"TA", "ACC1"}, {"Ex", "LME"}, {"C", "CU"}, {"CD", "MAR27"}, {"OTy", "LIMIT"}, {"BS", "1"}, {"Pr", "100.5"}, {"TLt", "5"}, {"ALt", "5"}, {"Flg", "1"}, {"OHSq", std::to_string(sequence)}, {"GUID", uuid}});
    TMOrder(S()).ReceiveFields(fields);
  }

  void Fill(const std::string& id, const std::string& orderID, const std::string& uuid) {
    const TFieldsList fields = HostFields({{"Msg", "3602"}, {"FID", id}, {"Ex", "LME"}, {"C", "CU"}, {"CD", "MAR27"}, {"BS", "1"}, {"Fil", "2"}, {"Pr", "101"}, {"OID", orderID}, {"DF", "20270105101500"}, {"FTy", "1"}, {"TA", "ACC1"}, {"GUID", uuid}});
    TMFill(S()).ReceiveFields(fields);
  }

  void Status(const std::string& action, const std::string& uuids) {
    S().QueueUUIDMessage(action, uuids);
    S().StartUUIDMessageThread();
  }

  // Waits, under the model lock, until the condition holds.
  bool Applied(const std::function<bool()>& condition) {
    return WaitFor([&] {
      std::lock_guard lock(S().ModelLock);
      return condition();
    });
  }

  bool Traced(const std::string& text, std::size_t times = 1) {
    return WaitFor([&] {
      const std::string trace = TraceText();
      std::size_t found = 0;
      for (std::size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++found;
      return found >= times;
    });
  }

  TOrderItem* Current(const std::string& id) { return S().OrderQ->GetCurrentOrder(id); }
  TFill* FillOf(const std::string& id) { return S().FillQ->FindFill(id); }

  TContractItem* contract_ = nullptr;
};

TEST_F(UUIDStatusTest, ReceivedOrderAndItsFillsAreDeactivatedReactivatedAndExpiredByTheirGroups) {
  Order("100", "2", "{ORDER}", 1);
  Fill("F1", "100", "{FILLS}");
  Fill("F2", "100", "{FILLS}");
  // A repeated report changes the fill in place: it stays one member.
  Fill("F1", "100", "{FILLS}");
  const TUUIDObject* fills = S().UUIDObjects->FindByUUID("{FILLS}");
  ASSERT_NE(fills, nullptr);
  EXPECT_EQ(fills->OwnerCount(), 2u) << "two fills, one group";
  ASSERT_NE(S().UUIDObjects->FindByUUID("{ORDER}"), nullptr);
  // A fill the host named no UUID for gets one of its own, but no group.
  const std::int32_t groups = S().UUIDObjects->Count();
  Fill("F3", "100", "");
  EXPECT_EQ(S().UUIDObjects->Count(), groups);
  EXPECT_EQ(FillOf("F3")->BelongsToSnapshot(), std::vector<std::string>{FillOf("F3")->UUID});

  Status("I", "{FILLS}");
  ASSERT_TRUE(Applied([&] { return FillOf("F1")->Status == kStatusInactive && FillOf("F2")->Status == kStatusInactive; }));
  Status("A", "{FILLS}");
  ASSERT_TRUE(Applied([&] { return FillOf("F1")->Status == kStatusActive && FillOf("F2")->Status == kStatusActive; }));

  // The order's deactivation closes it with a clone of its own.
  Status("I", "{ORDER}");
  ASSERT_TRUE(Applied([&] { return Current("100")->OrderStatus == TOrderStatus::osExternalCancelled; }));
  {
    std::lock_guard lock(S().ModelLock);
    EXPECT_EQ(Current("100")->Status, kStatusInactive);
    EXPECT_EQ(Current("100")->NonExecReason, "The order has been cancelled due to the exchange closing");
  }
  // Its expiry reaches the fills it owns.
  Status("E", "{ORDER}");
  ASSERT_TRUE(Applied([&] { return Current("100")->Status == kStatusExpired; }));
  ASSERT_TRUE(Applied([&] { return FillOf("F1")->Status == kStatusExpired && FillOf("F2")->Status == kStatusExpired; }));
  EXPECT_NE(FillOf("F1")->DeletedTime, 0);
}

TEST_F(UUIDStatusTest, AListAppliesEachUUIDOnceInItsPlaceAndBadEntriesAreTraced) {
  Fill("F1", "none", "{U1}");
  Fill("F2", "none", "{U2}");
  Fill("F3", "none", "{U3}");
  ClearCallbacks();
  // The expiry of U1 that follows the list must not be overtaken by the list's activation.
  Status("I", "{U1},{U2},{U3},");
  Status("E", "{U1}");
  // The list's trailing comma leaves an empty UUID.
  ASSERT_TRUE(Traced("Error : Invalid UUID : "));
  ASSERT_TRUE(Applied([&] { return FillOf("F1")->Status == kStatusExpired; }));
  ASSERT_TRUE(Applied([&] { return FillOf("F2")->Status == kStatusInactive && FillOf("F3")->Status == kStatusInactive; }));
  std::size_t fillCallbacks = 0;
  while (auto record = TakeCallback()) fillCallbacks += record->kind == nqFill ? 1 : 0;
  EXPECT_EQ(fillCallbacks, 4u) << "one per UUID of the list, one for the expiry";

  Status("D", "{U2}");
  Status("I", "{UNKNOWN}");
  ASSERT_TRUE(Traced("Error : Invalid UUID : {UNKNOWN}"));
  EXPECT_TRUE(Traced("Error actioning the UUID message \"D"));
  std::lock_guard lock(S().ModelLock);
  EXPECT_EQ(FillOf("F2")->Status, kStatusInactive) << "an unknown action changes nothing";
}

TEST_F(UUIDStatusTest, StaleOrderEntryGivesItsPlaceAndFillsToTheCurrentEntry) {
  Order("200", "2", "{ORDER}", 1);
  Fill("F1", "200", "{F1}");
  TOrderItem* received = Current("200");
  // The order works now: its current entry is a newer one that the group does not hold.
  Order("200", "3", "{WORKING}", 2);
  TOrderItem* working = Current("200");
  ASSERT_NE(working, received);
  TUUIDObject* group = S().UUIDObjects->FindByUUID("{ORDER}");
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->HasOwner(received));

  Status("E", "{ORDER}");
  ASSERT_TRUE(Applied([&] { return Current("200")->Status == kStatusExpired; }));
  std::lock_guard lock(S().ModelLock);
  EXPECT_TRUE(group->HasOwner(working));
  EXPECT_FALSE(group->HasOwner(received));
  EXPECT_EQ(working->UUID, "{ORDER}");
  EXPECT_TRUE(working->HasOwner(FillOf("F1")));
  EXPECT_EQ(FillOf("F1")->Status, kStatusExpired) << "the fill went with the order's current entry";
}

TEST_F(UUIDStatusTest, MembersFreedBeforeTheMessageLeaveTheirGroups) {
  Order("300", "2", "{ORDER}", 1);
  Fill("F1", "300", "{FILL}");
  // An order detail is copied into its report and not kept.
  TFieldsList detail = HostFields({{"Msg", "3601"}, {"OID", "301"}, {"Sts", "2"}, {"Fil", "0"}, {"TA", "ACC1"}, {"Ex", "LME"}, {"C", "CU"}, {"CD", "MAR27"}, {"OTy", "LIMIT"}, {"BS", "1"}, {"Flg", "4"}, {"GUID", "{DETAIL}"}});
  TMOrder(S()).ReceiveFields(detail);
  EXPECT_EQ(S().UUIDObjects->FindByUUID("{DETAIL}"), nullptr);
  // A download starts afresh: orders and fills go.
  {
    std::lock_guard lock(S().ModelLock);
    S().FillQ->Clear();
    S().OrderQ->Clear();
  }
  EXPECT_EQ(S().UUIDObjects->FindByUUID("{FILL}"), nullptr);
  EXPECT_EQ(S().UUIDObjects->FindByUUID("{ORDER}"), nullptr);
  Status("E", "{FILL},{ORDER}");
  EXPECT_TRUE(Traced("Error : Invalid UUID : {ORDER}"));
  EXPECT_TRUE(Traced("Error : Invalid UUID : {FILL}"));
}

TEST_F(UUIDStatusTest, PurgedFillLeavesEveryEntryOfItsOrder) {
  Order("500", "2", "{ORDER}", 1);
  Fill("F1", "500", "{FILL}");
  TOrderItem* received = Current("500");
  Order("500", "3", "{WORKING}", 2);
  // Reported again, the fill joins the order's current entry as well.
  Fill("F1", "500", "{FILL}");
  TOrderItem* working = Current("500");
  ASSERT_TRUE(received->HasOwner(FillOf("F1")));
  ASSERT_TRUE(working->HasOwner(FillOf("F1")));
  Status("E", "{FILL}");
  ASSERT_TRUE(Applied([&] { return FillOf("F1")->Status == kStatusExpired; }));
  {
    std::lock_guard lock(S().ModelLock);
    EXPECT_TRUE(FillOf("F1")->Purge(FillOf("F1")->DeletedTime));
    EXPECT_EQ(received->OwnerCount(), 0u);
    EXPECT_EQ(working->OwnerCount(), 0u);
  }
  // The order's group reaches no freed fill.
  Status("E", "{ORDER}");
  ASSERT_TRUE(Applied([&] { return Current("500")->Status == kStatusExpired; }));
}

TEST_F(UUIDStatusTest, ThreadStartsOnceStopsWithTheSessionAndIgnoresLaterWakes) {
  EXPECT_FALSE(S().UUIDMessageThread.Started());
  Fill("F1", "none", "{U1}");
  for (int i = 0; i < 50; ++i) Status(i % 2 == 0 ? "I" : "A", "{U1}");
  EXPECT_TRUE(S().UUIDMessageThread.Started());
  ASSERT_TRUE(WaitFor([&] { return S().UUIDMessages.Empty(); }));
  ASSERT_TRUE(Applied([&] { return FillOf("F1")->Status == kStatusActive; }));
  S().UUIDMessageThread.Stop();
  EXPECT_FALSE(S().UUIDMessageThread.Started());
  Status("I", "{U1}");
  EXPECT_FALSE(S().UUIDMessageThread.Started());
  EXPECT_EQ(S().UUIDMessages.Count(), 1u) << "what came after the stop stays queued";
}

TEST_F(UUIDStatusTest, StopWhileMessagesAndReportsKeepComingIsClean) {
  Order("400", "2", "{ORDER}", 1);
  std::atomic<bool> done{false};
  // One thread reports fills joining and leaving the group, another sends status messages.
  std::thread reports([&] {
    for (int i = 0; !done; ++i) {
      Fill("F" + std::to_string(i % 8), "400", "{ORDER}");
      if (i % 8 == 7) {
        std::lock_guard lock(S().ModelLock);
        S().FillQ->Clear();
      }
    }
  });
  std::thread status([&] {
    static const char* actions[] = {"A", "I", "E"};
    for (int i = 0; !done; ++i) Status(actions[i % 3], "{ORDER},{ORDER}");
  });
  ASSERT_TRUE(WaitFor([&] { return TraceText().find("Executing Message thread") != std::string::npos; }));
  S().UUIDMessageThread.Stop();
  done = true;
  reports.join();
  status.join();
  EXPECT_FALSE(S().UUIDMessageThread.Started());
}

}  // namespace
}  // namespace razadur::testing
