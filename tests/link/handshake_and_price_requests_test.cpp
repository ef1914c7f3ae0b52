/*
 * Checks the handshake replies that set a session's encryption key, and the bytes of the requests
 * sent to the price feed. Replies are parsed from tag=value text or handed over as a raw record,
 * and the result is read from the session or from the trace file. Requests are filled from a
 * session or from model objects, serialised into a buffer and compared by offset. In the
 * serialised form two bytes of length come before the body, so the tests cut these off before they
 * count offsets.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/client_path.h"
#include "base/date_text.h"
#include "base/debug_switches.h"
#include "base/trace.h"
#include "session/session.h"
#include "link/buffer.h"
#include "link/handshake_messages.h"
#include "link/price_requests.h"
#include "link/tag_value_fields.h"
#include "model/commodity_queue.h"
#include "model/contract_item.h"
#include "model/contract_template.h"
#include "model/exchange_queue.h"
#include "platform/version_info.h"
#include "support/test_support.h"

namespace razadur {
namespace {

// Copies by count rather than up to a zero byte, since the length in front usually starts with
// one. The copy is also needed because the peeked bytes belong to the local buffer.
std::string Serialised(TNorqMessage& message) {
  TDynamicBuffer buffer;
  message.FillBuffer(buffer);
  int count = 0;
  const std::byte* data = buffer.Peek(count);
  return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
}

// A key once set survives a later reply without one, a later key replaces it, and the default is
// used only when no key has been set.
TEST(HostHandshakeReply, KeyOfTheFirstReplyStaysAndTheDefaultFillsIn) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    TPriceSource source;
    std::string key;
  };
  // In the last case the reply carries K1 but comes from the price feed, so the session still
  // reports NONE, and the default is not applied either.
  const std::vector<Case> cases = {
      {"first with a key, second without", {"Msg=3624\x01"
                                            "EnT=K1\x01",
                                            "Msg=3624\x01"},
       TPriceSource::psHost,
       "K1"},
      {"a later key replaces it", {"Msg=3624\x01"
                                   "EnT=K1\x01",
                                   "Msg=3624\x01"
                                   "EnT=K2\x01"},
       TPriceSource::psHost,
       "K2"},
      {"first without a key takes the default", {"Msg=3624\x01"}, TPriceSource::psHost, "DEF"},
      {"default, then a key", {"Msg=3624\x01",
                               "Msg=3624\x01"
                               "EnT=K3\x01"},
       TPriceSource::psHost,
       "K3"},
      {"the price feed's reply is ignored", {"Msg=3624\x01"
                                             "EnT=K1\x01"},
       TPriceSource::psPriceFeed,
       "NONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new session for each case, since the key is kept from reply to reply and would carry over
    // into the next case.
    TClassAPI session;
    session.DefaultEncryptionKey = "DEF";
    for (const std::string& reply : c.replies) {
      TFieldsList fields;
      fields.SetFields(reply);
      TMHandshake::ReceiveFields(session, fields, c.source);
    }
    EXPECT_EQ(session.GetEncryption(), c.key);
  }
  TClassAPI session;
  TFieldsList fields;
  fields.SetFields(
      "Msg=3624\x01"
      "EnT=K9\x01");
  // The reply class for the host takes the key from the same field without being told a price
  // source.
  TMHostHandshakeReply(session).ReceiveFields(fields);
  EXPECT_EQ(session.GetEncryption(), "K9");
}

TEST(PriceHandshake, RequestCarriesIntervalTimeAndSequence) {
  TMHandshake handshake;
  const DateTime sent = *EncodeDate(2024, 1, 5) + *EncodeTime(9, 3, 7, 0);
  handshake.SetFields(15, sent, 4711);
  const std::string wire = Serialised(handshake);
  // 148 is the 2 bytes of length and a body of 4+6+23+103+10 = 146. The length counts the body
  // alone, high byte first: 0x0092 = 146. The expected prefix is built with an explicit size
  // because its first byte is zero.
  ASSERT_EQ(wire.size(), 148u);
  EXPECT_EQ(wire.substr(0, 2), std::string("\x00\x92", 2));
  const std::string body = wire.substr(2);
  EXPECT_EQ(body.substr(0, 4), "0066");
  EXPECT_EQ(body.substr(4, 6), "15    ");
  EXPECT_EQ(body.substr(10, 23), "2024-01-05 09:03:07.7  ");
  EXPECT_EQ(body.substr(33, 103), std::string(103, ' '));
  EXPECT_EQ(body.substr(136, 10), "4711      ");
}

TEST(PriceHandshake, ReplyIsReadWithinItsLength) {
  testing::TempFolder folder;
  SetClientPath(folder.clientPath());
  SetTraceRingSize(500);
  StartTraceFile();
  EnableDebugSwitches(kDebugging);
  // The bytes after the announced length belong to no message and must not be read.
  std::string bytes(146, ' ');
  bytes.replace(0, 4, "0067");
  bytes.replace(136, 10, "9876543210");
  // Only the first 4 bytes are announced here although the buffer holds digits at 136, so the
  // sequence must come out blank. The second call announces all 146 and reads the digits from the
  // same buffer.
  TMHandshake::Receive(bytes.data(), 4);
  TMHandshake::Receive(bytes.data(), 146);
  const std::string trace = testing::ReadWholeFile(CurrentTraceFileName());
  // Trace, debug switches and client path are global, so they are put back for the tests that
  // follow. The file is read before this, and the trace is shut down while the temporary folder
  // still exists.
  ShutdownTrace();
  ResetDebugSwitches();
  SetClientPath("");
  EXPECT_NE(trace.find("Handshake:           \n"), std::string::npos);
  EXPECT_NE(trace.find("Handshake: 9876543210"), std::string::npos);
}

TEST(PriceSynchronise, BodyFollowsItsLayout) {
  TClassAPI session;
  session.UserName = "trader1";
  session.PriceHandShakeInterval = 30;
  session.TestEnvironment = true;
  session.DOMEnabled = true;
  session.MDSToken = "TOKEN";
  TMPriceSynchronise request;
  request.SetFields(session, true);
  const std::string wire = Serialised(request);
  ASSERT_EQ(wire.size(), 129u);
  const std::string body = wire.substr(2);
  const std::string version =
      std::string(platform::kProductVersion) + ":" + std::string(platform::kPrivateBuild);
  // Starts as 127 blanks and is compared whole, so a byte written between the fields listed below
  // fails the test too. Each put overwrites as many bytes as it is given, which keeps the later
  // offsets in place.
  std::string expected(127, ' ');
  auto put = [&expected](std::size_t at, std::string_view text) {
    expected.replace(at, text.size(), text);
  };
  put(0, "0201");
  put(4, "2   ");
  put(8, "10  ");
  put(12, "PRICE   ");
  put(20, "TEST  ");
  put(26, "30");
  put(32, "YYN2");
  put(42, "trader1");
  // The version is cut to 25 characters because the token begins at 52 + 25 = 77.
  put(52, version.substr(0, 25));
  put(77, "TOKEN");
  EXPECT_EQ(body, expected);

  // The same session is used again with both switches off and the flag of SetFields false, so the
  // other value of these fields is seen as well.
  session.TestEnvironment = false;
  session.DOMEnabled = false;
  TMPriceSynchronise throttled;
  throttled.SetFields(session, false);
  const std::string other = Serialised(throttled).substr(2);
  EXPECT_EQ(other.substr(12, 8), "RAZADUR ");
  EXPECT_EQ(other.substr(20, 6), "LIVE  ");
  EXPECT_EQ(other[32], 'N');
}

TEST(PriceSubscription, FieldsAreCutToTheirWidths) {
  TMPriceSubscription contract(202, "EXCHANGE-LONG", "COMMODITY", "MAR24");
  const std::string body = Serialised(contract).substr(2);
  // 4 for the message number, 10 for the exchange, 10 for the commodity and 50 for the contract
  // date. The 13 characters of EXCHANGE-LONG are cut to 10, so they cannot run into the commodity.
  ASSERT_EQ(body.size(), 74u);
  EXPECT_EQ(body.substr(0, 4), "0202");
  EXPECT_EQ(body.substr(4, 10), "EXCHANGE-L");
  EXPECT_EQ(body.substr(14, 10), "COMMODITY ");
  EXPECT_EQ(body.substr(24, 50), "MAR24" + std::string(45, ' '));

  // A commodity request has no contract date; its 50 bytes are still sent, as blanks, so the body
  // keeps its length.
  TMPriceSubscription commodity(211, "X", "C", "");
  const std::string whole = Serialised(commodity).substr(2);
  EXPECT_EQ(whole.substr(0, 4), "0211");
  EXPECT_EQ(whole.substr(24, 50), std::string(50, ' '));
  EXPECT_TRUE(commodity.IsPriceFeedMessage());
}

// The names are reached through pointers, from the contract to its template, on to the commodity
// and then the exchange, so the test links that chain by hand.
TEST(PriceSubscription, ContractAndCommodityGiveTheirNames) {
  TExchange exchange;
  exchange.Name = "LIFFE";
  TCommodity commodity;
  commodity.Name = "FTSE";
  commodity.Exchange = &exchange;
  TContractTemplate contractTemplate;
  contractTemplate.commodity = &commodity;
  TContractItem contract;
  contract.ContractDateName = "MAR24";
  contract.ContractTemplate = &contractTemplate;

  auto forContract = TMPriceSubscription::CreateForContract(203, contract);
  const std::string body = Serialised(forContract).substr(2);
  EXPECT_EQ(body.substr(0, 24), "0203LIFFE     FTSE      ");
  EXPECT_EQ(body.substr(24, 5), "MAR24");

  auto forCommodity = TMPriceSubscription::CreateForCommodity(210, commodity);
  const std::string whole = Serialised(forCommodity).substr(2);
  EXPECT_EQ(whole, "0210LIFFE     FTSE      " + std::string(50, ' '));

  // Without a template there is no way to the commodity or the exchange. Both fields, 20 bytes
  // together, go out blank, while the date name comes from the contract itself and is still sent.
  TContractItem orphan;
  orphan.ContractDateName = "JUN24";
  auto forOrphan = TMPriceSubscription::CreateForContract(202, orphan);
  const std::string blanks = Serialised(forOrphan).substr(2);
  EXPECT_EQ(blanks.substr(4, 20), std::string(20, ' '));
  EXPECT_EQ(blanks.substr(24, 5), "JUN24");
}

}  // namespace
}  // namespace razadur
