// The simulated host's order desk, spoken to by a plain client: what it records of each
// order request and how it answers them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "hostsim/frame_codec.h"
#include "hostsim/logon_host.h"
#include "hostsim/order_desk.h"
#include "hostsim/sim_server.h"
#include "hostsim/tag_value_writer.h"

namespace razadur {
namespace {

using hostsim::DeskStep;
using namespace std::chrono_literals;

// A blocking client of the simulated host that reads whole frames with a time limit.
class PlainClient {
 public:
  // Connects over loopback straight away. A failure is kept in connected_ rather than thrown, so a
  // test has to check connected() before it sends.
  explicit PlainClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<::sockaddr*>(&address), sizeof address) == 0;
  }
  ~PlainClient() { ::close(fd_); }
  bool connected() const { return connected_; }

  // Wraps the payload in a frame and hands it over in a single call. A short write counts as
  // failure and is not continued. MSG_NOSIGNAL turns a write to a closed connection into an error
  // return; without it SIGPIPE could end the whole test program.
  bool Send(const std::string& payload) {
    const std::string bytes = hostsim::EncodeFrame(payload);
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<::ssize_t>(bytes.size());
  }
  // The next `count` payloads, fewer when the limit passes first.
  std::vector<std::string> Read(std::size_t count, std::chrono::milliseconds limit = 10s) {
    // One deadline covers the whole call, so frames that trickle in share the limit instead of
    // each restarting it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (payloads_.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      ::pollfd watched{fd_, POLLIN, 0};
      // A timeout or an interrupted wait goes back to the top of the loop, where the deadline
      // check decides whether to go on.
      if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ::ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      // Zero means that the host closed the connection, a negative value that reading failed.
      // Either way the payloads gathered so far are still returned.
      if (got <= 0) break;
      // A chunk may end inside a frame or hold several, so the decoder is a member that lives
      // across calls, and the loop counts payloads rather than chunks.
      decoder_.Feed(buffer, static_cast<std::size_t>(got), [&](std::string payload) { payloads_.push_back(payload); });
    }
    const std::size_t taken = std::min(count, payloads_.size());
    std::vector<std::string> result(payloads_.begin(), payloads_.begin() + static_cast<std::ptrdiff_t>(taken));
    // Only what is handed out is removed. If three payloads arrive during Read(1), the other two
    // stay in order and a later Read(2) returns them without touching the socket.
    payloads_.erase(payloads_.begin(), payloads_.begin() + static_cast<std::ptrdiff_t>(taken));
    return result;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  hostsim::FrameDecoder decoder_;
  std::vector<std::string> payloads_;
};

// Payload of a 3301 request. The price is passed as text, so a test can check that the desk
// recorded exactly the characters sent, trailing zeros included.
std::string NewOrder(const std::string& id, int lots, const std::string& price = "101.50000000") {
  return hostsim::TagValueWriter("3301")
      .Add("OID", id)
      .Add("Usr", "trader1")
      .Add("TA", "ACC1")
      .Add("OTy", "LIMIT")
      .Add("Ex", "LME")
      .Add("C", "CU")
      .Add("CD", "MAR27")
      .Add("BS", "1")
      .Add("Pr", price)
      .Add("TLt", std::to_string(lots))
      .Add("CTX", "20261226101500")
      .Add("Ref", "my ref")
      .Text();
}

// Payload for requests that only name an order, used here with 3303 and 3304. The EID is derived
// from the order ID, 1003 giving E1003, so a recorded request can be tied to its sender's values.
std::string Request(const char* code, const std::string& id) {
  return hostsim::TagValueWriter(code).Add("OID", id).Add("EID", "E" + id).Text();
}

using hostsim::FieldValue;

class OrderDeskTest : public ::testing::Test {
 protected:
  // A TCP connect can succeed before the server has accepted the connection, so the fixture also
  // waits for the accept before a test body starts.
  void SetUp() override {
    client = std::make_unique<PlainClient>(server.port());
    ASSERT_TRUE(client->connected());
    ASSERT_TRUE(server.WaitForAccepted(1, 10s));
  }
  // Gives an empty string when nothing came in time, instead of indexing an empty vector.
  std::string Read1() {
    auto got = client->Read(1);
    return got.empty() ? std::string() : got[0];
  }

  // The declaration order matters: desk is built on server, so server must come first. Destruction
  // runs the other way, closing the client, then the desk, then the server.
  hostsim::SimServer server{"host"};
  hostsim::OrderDesk desk{server};
  std::unique_ptr<PlainClient> client;
};

TEST_F(OrderDeskTest, RecordsTheNewOrderAndAnswersWorkingWithItsFields) {
  ASSERT_TRUE(client->Send(NewOrder("1001", 5)));
  // The request reaches the desk asynchronously. Without this wait Requests() could still be empty
  // and at(0) would throw.
  ASSERT_TRUE(desk.WaitForRequests(1, 10s));
  const auto request = desk.Requests().at(0);
  EXPECT_EQ(request.code, "3301");
  EXPECT_EQ(request.orderID, "1001");
  EXPECT_EQ(request.Value("TA"), "ACC1");
  EXPECT_EQ(request.Value("Pr"), "101.50000000");
  // Fields are recorded in the order sent, with the message code itself as the first one.
  EXPECT_EQ(request.fields.front(), (std::pair<std::string, std::string>{"Msg", "3301"}));
  EXPECT_FALSE(request.Has("GTD"));

  const std::string state = Read1();
  EXPECT_EQ(FieldValue(state, "Msg"), "3601");
  EXPECT_EQ(FieldValue(state, "OID"), "1001");
  // No script was set, so this is the desk's answer of its own accord: status 3 with nothing
  // filled and both lot counts at the 5 ordered.
  EXPECT_EQ(FieldValue(state, "Sts"), "3");
  EXPECT_EQ(FieldValue(state, "Fil"), "0");
  EXPECT_EQ(FieldValue(state, "TLt"), "5");
  EXPECT_EQ(FieldValue(state, "ALt"), "5");
  EXPECT_EQ(FieldValue(state, "OHSq"), "1");
  EXPECT_EQ(FieldValue(state, "TA"), "ACC1");
  EXPECT_EQ(FieldValue(state, "CD"), "MAR27");
  EXPECT_EQ(FieldValue(state, "Ref"), "my ref");
  EXPECT_EQ(FieldValue(state, "CTX"), "20261226101500");
  // Only the length is checked: 14 characters, the same as the date and time sent in CTX.
  EXPECT_EQ(FieldValue(state, "HRx").size(), 14u);
}

TEST_F(OrderDeskTest, ScriptedOrderIsWorkingThenPartFilledThenFilledWithItsFills) {
  // Three steps give five messages: one state for the working step, then a state followed by a
  // 3602 fill for each of the two fill steps.
  desk.ScriptNextOrder({DeskStep::Working(), DeskStep::PartFill(2, 20ms), DeskStep::Fill(20ms, "102")});
  ASSERT_TRUE(client->Send(NewOrder("1002", 5, "100")));
  const auto got = client->Read(5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(FieldValue(got[0], "Sts"), "3");
  EXPECT_EQ(FieldValue(got[1], "Sts"), "7");
  EXPECT_EQ(FieldValue(got[1], "Fil"), "2");
  // OSt names the status the order had before this state, here working.
  EXPECT_EQ(FieldValue(got[1], "OSt"), "3");
  EXPECT_EQ(FieldValue(got[2], "Msg"), "3602");
  EXPECT_EQ(FieldValue(got[2], "Fil"), "2");
  // The part fill was scripted without a price and so trades at the order's own price.
  EXPECT_EQ(FieldValue(got[2], "Pr"), "100");
  EXPECT_EQ(FieldValue(got[2], "OID"), "1002");
  EXPECT_EQ(FieldValue(got[2], "FTy"), "1");
  EXPECT_EQ(FieldValue(got[3], "Sts"), "10");
  EXPECT_EQ(FieldValue(got[3], "Fil"), "5");
  // Average over both fills: (2 x 100 + 3 x 102) / 5 = 506 / 5 = 101.2.
  EXPECT_EQ(FieldValue(got[3], "AvP"), "101.2");
  // A fill step without lots takes what is left, 5 - 2 = 3.
  EXPECT_EQ(FieldValue(got[4], "Fil"), "3");
  EXPECT_EQ(FieldValue(got[4], "Pr"), "102");
  EXPECT_NE(FieldValue(got[2], "FID"), FieldValue(got[4], "FID"));
  // Every state carries a sequence of its own, rising.
  EXPECT_LT(std::stoi(FieldValue(got[1], "Seq")), std::stoi(FieldValue(got[3], "Seq")));
  // OHSq counts the states of the order and not the fills, so the fourth message carries 3.
  EXPECT_EQ(FieldValue(got[3], "OHSq"), "3");
  ASSERT_TRUE(desk.WaitIdle(10s));
  EXPECT_EQ(desk.Order("1002")->status, hostsim::kStatusFilled);
  EXPECT_EQ(desk.FillsSent(), 2);
  // A filled order takes no further fill.
  EXPECT_FALSE(desk.Fill("1002"));
}

TEST_F(OrderDeskTest, AmendCancelAndStatusQueryAreAnswered) {
  ASSERT_TRUE(client->Send(NewOrder("1003", 5)));
  // Taking the first answer off the connection makes the next payload read the answer to the
  // amendment.
  ASSERT_EQ(FieldValue(Read1(), "Sts"), "3");
  // An amendment names only the order and the tags it changes.
  ASSERT_TRUE(client->Send(hostsim::TagValueWriter("3302").Add("OID", "1003").Add("Pr", "99.5").Add("TLt", "8").Text()));
  const std::string amended = Read1();
  EXPECT_EQ(FieldValue(amended, "Sts"), "3");
  EXPECT_EQ(FieldValue(amended, "Pr"), "99.5");
  EXPECT_EQ(FieldValue(amended, "TLt"), "8");
  EXPECT_EQ(FieldValue(amended, "ALt"), "8");

  // This fill is started by the test rather than by a script. It sends a state and a fill, and
  // both must be read before the status query so that its answer comes next.
  ASSERT_TRUE(desk.PartFill("1003", 3));
  ASSERT_EQ(client->Read(2).size(), 2u);
  ASSERT_TRUE(client->Send(Request("3304", "1003")));
  const std::string status = Read1();
  EXPECT_EQ(FieldValue(status, "Sts"), "7");
  EXPECT_EQ(FieldValue(status, "Fil"), "3");

  ASSERT_TRUE(client->Send(Request("3303", "1003")));
  const std::string cancelled = Read1();
  EXPECT_EQ(FieldValue(cancelled, "Sts"), "5");
  // A cancelled order stands at what it filled.
  EXPECT_EQ(FieldValue(cancelled, "TLt"), "3");
  EXPECT_EQ(FieldValue(cancelled, "ALt"), "3");
  EXPECT_EQ(FieldValue(cancelled, "Fil"), "3");
  EXPECT_EQ(desk.RequestsOf("3303").size(), 1u);
  EXPECT_EQ(desk.RequestsOf("3303")[0].Value("EID"), "E1003");
}

TEST_F(OrderDeskTest, BatchParentAndDoneForDayTagsAreEchoedAndTakeTheirAmendments) {
  std::string order = NewOrder("1006", 0);
  for (const auto& [tag, value] : std::vector<std::pair<std::string, std::string>>{
           {"BtID", "1005"}, {"BtCt", "3"}, {"BtSt", "OPEN"}, {"POD", "900"}, {"DFD", "N"}}) {
    // The tags are appended by hand to a finished payload, each closed by the \x01 separator like
    // those the writer made.
    order += tag + "=" + value + "\x01";
  }
  ASSERT_TRUE(client->Send(order));
  const std::string state = Read1();
  EXPECT_EQ(FieldValue(state, "BtID"), "1005");
  EXPECT_EQ(FieldValue(state, "BtCt"), "3");
  EXPECT_EQ(FieldValue(state, "BtSt"), "OPEN");
  EXPECT_EQ(FieldValue(state, "POD"), "900");
  EXPECT_EQ(FieldValue(state, "DFD"), "N");
  // BtID is left out of the amendment on purpose: a tag that is not named keeps its value, as the
  // last check shows.
  ASSERT_TRUE(
      client->Send(hostsim::TagValueWriter("3302").Add("OID", "1006").Add("POD", "901").Add("DFD", "Y").Text()));
  const std::string amended = Read1();
  EXPECT_EQ(FieldValue(amended, "POD"), "901");
  EXPECT_EQ(FieldValue(amended, "DFD"), "Y");
  EXPECT_EQ(FieldValue(amended, "BtID"), "1005");
}

TEST_F(OrderDeskTest, RefusalCarriesItsTextAndThePreviousStatus) {
  // The script has no working step, so the refusal is the first state the client reads.
  desk.ScriptNextOrder({DeskStep::Refuse("Price out of range")});
  ASSERT_TRUE(client->Send(NewOrder("1004", 1)));
  const std::string refused = Read1();
  EXPECT_EQ(FieldValue(refused, "Sts"), "4");
  // The host held the order as sent until it refused it.
  EXPECT_EQ(FieldValue(refused, "OSt"), "2");
  EXPECT_EQ(FieldValue(refused, "Txt"), "Price out of range");
}

TEST_F(OrderDeskTest, UnknownOrdersAndSwitchedOffAnswersAreRecordedOnly) {
  // An empty script leaves the new order without an answer, unlike no script at all, which answers
  // it as working.
  desk.ScriptNextOrder({});
  desk.SetAnswers("3303", false);
  ASSERT_TRUE(client->Send(NewOrder("1005", 1)));
  ASSERT_TRUE(client->Send(Request("3303", "1005")));
  // No order 7777 was ever sent, so this query is recorded but gets no state.
  ASSERT_TRUE(client->Send(Request("3304", "7777")));
  ASSERT_TRUE(desk.WaitForRequests(3, 10s));
  ASSERT_TRUE(desk.WaitIdle(10s));
  EXPECT_EQ(desk.StatesSent(), 0);
  // The test answers itself (an earlier answer would be read first), with an odd report that leaves the desk's order as it was.
  ASSERT_TRUE(desk.SendState("1005", hostsim::kStatusCancelPending, {{"Seq", "77"}}));
  const std::string odd = Read1();
  EXPECT_EQ(FieldValue(odd, "Sts"), "11");
  EXPECT_EQ(FieldValue(odd, "Seq"), "77");
  // SendState only sends: the client saw status 11 while the desk still holds the order as sent.
  EXPECT_EQ(desk.Order("1005")->status, hostsim::kStatusSent);
}

}  // namespace
}  // namespace razadur
