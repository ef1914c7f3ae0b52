#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "session/session.h"
#include "hostsim/tag_value_writer.h"
#include "link/link_services.h"
#include "link/order_id_message.h"
#include "link/tag_value_fields.h"

namespace razadur {
namespace {

std::vector<std::string> sentCodes;

bool RecordFrame(TLinkSession&, TPriceSource source, FrameKind, std::string_view frame) {
  TFieldsList fields;
  fields.SetFields(frame.substr(2));
  sentCodes.push_back(std::string(source == TPriceSource::psHost ? "host " : "price ") +
                      fields.GetFieldValue("Msg", 0));
  return true;
}

class OrderIDPoolTest : public ::testing::Test {
 protected:
  OrderIDPoolTest() {
    sentCodes.clear();
    session.Services.SendFrame = &RecordFrame;
  }

  void Grant(const hostsim::TagValueWriter& message) {
    TFieldsList fields;
    fields.SetFields(message.Text());
    TMPreAllocatedOrderIDs(session).ReceiveFields(fields);
  }
  void Fill(int count) {
    for (int i = 0; i < count; ++i) session.AddPreAllocatedOrderID(std::to_string(100 + i));
  }

  TClassAPI session;
};

TEST_F(OrderIDPoolTest, EmptyPoolGivesLocalIDsAndAsksOnce) {
  EXPECT_EQ(session.GetNewOrderID(), "N1");
  EXPECT_EQ(session.GetNewOrderID(), "N2");
  EXPECT_EQ(sentCodes, std::vector<std::string>{"host 3341"});
  EXPECT_EQ(session.OrderIDRequestState, 2);
  ASSERT_EQ(session.QueuedOrderIDs.Count(), 2);
  EXPECT_EQ(session.QueuedOrderIDs.ItemAt(0)->OrderID, "N1");
  EXPECT_EQ(session.QueuedOrderIDs.ItemAt(1)->OrderID, "N2");
}

TEST_F(OrderIDPoolTest, FewerThanSixLeftAsksForMore) {
  Fill(7);
  EXPECT_EQ(session.GetNewOrderID(), "100");
  EXPECT_TRUE(sentCodes.empty());
  session.ClearNewOrderIDs();
  Fill(5);
  EXPECT_EQ(session.GetNewOrderID(), "100");
  EXPECT_EQ(sentCodes, std::vector<std::string>{"host 3341"});
}

TEST_F(OrderIDPoolTest, HostWithoutIDsStopsLocalIDs) {
  session.SetOrderIDRequestState(1);
  EXPECT_EQ(session.GetNewOrderID(), "");
  EXPECT_EQ(session.QueuedOrderIDs.Count(), 0);
}

TEST_F(OrderIDPoolTest, GrantAddsIDsInOrderSkippingEmptyOnes) {
  session.SetOrderIDRequestState(2);
  Grant(hostsim::TagValueWriter("3622").Add("OID", "501").Add("OID", "502").Add("Sts", "0"));
  // The empty occurrence arrives as a bare tag between two IDs.
  TFieldsList fields;
  fields.SetFields(
      "Msg=3622\x01"
      "OID=601\x01"
      "OID=\x01"
      "OID=602\x01");
  TMPreAllocatedOrderIDs(session).ReceiveFields(fields);
  ASSERT_EQ(session.PreAllocatedOrderIDs.Count(), 4);
  EXPECT_EQ(session.PreAllocatedOrderIDs.ItemAt(0)->OrderID, "501");
  EXPECT_EQ(session.PreAllocatedOrderIDs.ItemAt(1)->OrderID, "502");
  EXPECT_EQ(session.PreAllocatedOrderIDs.ItemAt(2)->OrderID, "601");
  EXPECT_EQ(session.PreAllocatedOrderIDs.ItemAt(3)->OrderID, "602");
  // "Sts" absent reads as 0, and with fewer than six IDs more are asked for.
  EXPECT_EQ(session.OrderIDRequestState, 2);
  EXPECT_EQ(sentCodes, (std::vector<std::string>{"host 3341", "host 3341"}));
}

// A host that answers with no IDs and no refusal is asked again only when the next ID is drawn,
// not at once: that would go back and forth without end.
TEST_F(OrderIDPoolTest, GrantOfNoIDsAsksAgainOnlyWithTheNextDraw) {
  session.SetOrderIDRequestState(2);
  Grant(hostsim::TagValueWriter("3622").Add("Sts", "0"));
  EXPECT_TRUE(sentCodes.empty());
  EXPECT_EQ(session.GetNewOrderID(), "N1");
  EXPECT_EQ(sentCodes, std::vector<std::string>{"host 3341"});
}

// The host's "no IDs" answer holds: neither a new request nor local IDs overwrite it.
TEST_F(OrderIDPoolTest, GrantWithStatusOneAsksForNoMore) {
  session.SetOrderIDRequestState(2);
  Grant(hostsim::TagValueWriter("3622").Add("Sts", "1"));
  EXPECT_EQ(session.OrderIDRequestState, 1);
  EXPECT_TRUE(sentCodes.empty());
  EXPECT_EQ(session.GetNewOrderID(), "");
  EXPECT_EQ(session.OrderIDRequestState, 1);
}

}  // namespace
}  // namespace razadur
