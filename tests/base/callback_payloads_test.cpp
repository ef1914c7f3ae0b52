/*
 * Checks the exact bytes that the callback builders leave in the queue. A test calls a builder,
 * takes the queued record back with TakeOnly, and reads its fields at literal byte offsets instead
 * of through the record structs. The offset table ties those structs to numbers of the same kind,
 * so a moved field shows up even where builder and struct still agree with each other. The queue
 * is shared by the builders, so a record has to be taken or cleared before the next one is
 * examined.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

#include "support/callback_fixture.h"
#include "base/callback_builders.h"

namespace razadur::testing {
namespace {

using CallbackPayloads = CallbackAreaTest;

// These offsets hold only while the records are packed. OFSeqNumber, for example, sits at 23,
// straight after the one-byte Status at 22, where natural alignment of a four-byte integer would
// move it to 24. In the ticker record, BidPrice takes 21 bytes from 73, so BidVolume starts at 94
// and, four bytes later, OfferPrice at 98.
TEST(CallbackRecordLayout, FieldsSitAtTheirOffsets) {
  struct Case {
    std::size_t actual, expected;
    const char* field;
  };
  const Case cases[] = {
      {offsetof(nqLinkStateCallbackRecord, NewState), 1, "link NewState"},
      {offsetof(nqOrderCallbackRecord, OldOrderID), 11, "order OldOrderID"},
      {offsetof(nqOrderCallbackRecord, Status), 22, "order Status"},
      {offsetof(nqOrderCallbackRecord, OFSeqNumber), 23, "order OFSeqNumber"},
      {offsetof(nqFillCallbackRecord, FillID), 11, "fill FillID"},
      {offsetof(nqContractCallbackRecord, ContractDate), 22, "contract ContractDate"},
      {offsetof(nqStatusCallbackRecord, Status), 73, "status Status"},
      {offsetof(nqConnectivityCallbackRecord, Field2), 37, "connectivity 2"},
      {offsetof(nqConnectivityCallbackRecord, Field5), 49, "connectivity 5"},
      {offsetof(nqConnectivityCallbackRecord, Field6), 70, "connectivity 6"},
      {offsetof(nqConnectivityCallbackRecord, Field7), 326, "connectivity 7"},
      {offsetof(nqConnectivityCallbackRecord, Field10), 383, "connectivity 10"},
      {offsetof(nqOrderFailureCallbackRecord, Reserved), 11, "failure Reserved"},
      {offsetof(nqTickerCallbackRecord, BidPrice), 73, "ticker BidPrice"},
      {offsetof(nqTickerCallbackRecord, BidVolume), 94, "ticker BidVolume"},
      {offsetof(nqTickerCallbackRecord, OfferPrice), 98, "ticker OfferPrice"},
      {offsetof(nqTickerCallbackRecord, LastVolume), 144, "ticker LastVolume"},
      {offsetof(nqTickerCallbackRecord, LastChanged), 150, "ticker LastChanged"},
      {offsetof(nqSettlementCallbackRecord, PriceType), 73, "settlement PriceType"},
      {offsetof(nqSettlementCallbackRecord, Price), 77, "settlement Price"},
      {offsetof(nqSettlementCallbackRecord, DateHead), 98, "settlement DateHead"},
      {offsetof(nqSettlementCallbackRecord, Time), 105, "settlement Time"},
      {offsetof(nqSettlementCallbackRecord, Date), 112, "settlement Date"},
      {offsetof(nqStrategyCallbackRecord, ContractDate), 33, "strategy ContractDate"},
      {offsetof(nqStrategyCallbackRecord, Result), 84, "strategy Result"},
      {offsetof(nqGenericPriceCallbackRecord, Qualifier), 77, "generic Qualifier"},
      {offsetof(nqOrderTypeCallbackRecord, OrderTypeID), 22, "order type OrderTypeID"},
      {offsetof(nqOrderTypeCallbackRecord, AutoCreated), 29, "order type AutoCreated"},
      {offsetof(nqOrderTypeCallbackRecord, TicketType), 33, "order type TicketType"},
      {offsetof(nqTraderCallbackRecord, Tradable), 42, "trader Tradable"},
      {offsetof(nqTraderCallbackRecord, LossLimit), 43, "trader LossLimit"},
      {offsetof(nqCommodityCallbackRecord, Commodity), 11, "commodity Commodity"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.field;
}

// Takes the one record the builder queued.
TCallbackRec TakeOnly() {
  // A surplus record is reported here but stays queued, so it also upsets the next call. With an
  // empty queue the caller gets a default record, and its remaining checks still run.
  EXPECT_EQ(QueuedCallbackCount(), 1u);
  auto record = TakeCallback();
  EXPECT_TRUE(record);
  return record ? *record : TCallbackRec{};
}

// Reads up to the first zero byte and knows nothing of field widths. A field that lost its
// terminator therefore shows up with its neighbour's text attached.
std::string TextAt(const TCallbackRec& record, std::size_t offset) {
  return std::string(reinterpret_cast<const char*>(record.payload.data()) + offset);
}

// Copied out byte by byte because offsets such as 23 and 73 are not aligned for a four-byte
// integer.
std::int32_t IntAt(const TCallbackRec& record, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, record.payload.data() + offset, sizeof value);
  return value;
}

char CharAt(const TCallbackRec& record, std::size_t offset) {
  return static_cast<char>(record.payload[offset]);
}

// Callers pass the first offset past the record, so stray bytes written beyond its end, up to the
// full payload size, make this false.
bool ZeroFrom(const TCallbackRec& record, std::size_t offset) {
  for (std::size_t i = offset; i < kCallbackPayloadSize; ++i) {
    if (record.payload[i] != std::byte{0}) return false;
  }
  return true;
}

// Blanks and tabs go before the cut. The ID field has 11 bytes, ten characters and a terminator:
// cutting " 123456789012345 " first would leave only nine digits after trimming, while the
// expected text has ten.
TEST_F(CallbackPayloads, OrderAndFillRecordsAreTrimmedAndCut) {
  QueueOrderCallback(nqOrder, " 123456789012345 ", "\t99 ", 21, 0x01020304);
  const auto order = TakeOnly();
  EXPECT_EQ(order.kind, nqOrder);
  EXPECT_EQ(TextAt(order, 0), "1234567890");
  EXPECT_EQ(TextAt(order, 11), "99");
  EXPECT_EQ(std::to_integer<int>(order.payload[22]), 21);
  EXPECT_EQ(std::to_integer<int>(order.payload[23]), 0x04);  // little-endian
  EXPECT_EQ(IntAt(order, 23), 0x01020304);
  EXPECT_TRUE(ZeroFrom(order, 27));

  // The fill ID starts at 11 and keeps 70 of the 80 characters; with its terminator the record
  // ends at 82, where the zero bytes must begin.
  QueueFillCallback(" 42 ", std::string(80, 'F'));
  const auto fill = TakeOnly();
  EXPECT_EQ(TextAt(fill, 0), "42");
  EXPECT_EQ(TextAt(fill, 11), std::string(70, 'F'));
  EXPECT_TRUE(ZeroFrom(fill, 82));
}

// Whether names are trimmed depends on the kind: the added contract loses its blanks, while the
// depth update keeps them in the same fields. The status record keeps them too, as "CA " shows.
TEST_F(CallbackPayloads, ContractNamesAreTrimmedExceptForDepth) {
  QueueContractCallback(nqContractAdded, {" LME ", " CA ", " 3M "});
  const auto added = TakeOnly();
  EXPECT_EQ(TextAt(added, 0), "LME");
  EXPECT_EQ(TextAt(added, 11), "CA");
  EXPECT_EQ(TextAt(added, 22), "3M");
  EXPECT_TRUE(ZeroFrom(added, 73));

  QueueContractCallback(nqDOMUpdate, {" LME ", " CA ", " 3M "});
  const auto depth = TakeOnly();
  EXPECT_EQ(TextAt(depth, 0), " LME ");
  EXPECT_EQ(TextAt(depth, 22), " 3M ");

  // The value has a zero byte between two nonzero ones, so it comes back whole only if all four
  // bytes from 73 to 76 were copied as an integer.
  QueueStatusCallback({"LME", "CA ", "3M"}, 0x7f00a1);
  const auto status = TakeOnly();
  EXPECT_EQ(status.kind, nqStatusChange);
  EXPECT_EQ(TextAt(status, 11), "CA ");
  EXPECT_EQ(IntAt(status, 73), 0x7f00a1);
  EXPECT_TRUE(ZeroFrom(status, 77));
}

// The second call finds the contract already pending and queues nothing. The pending set is the
// caller's own object, apart from the queue, so the test empties both before the contract is
// queued again. The trace then holds two additions and one repeat.
TEST_F(CallbackPayloads, PendingPriceCallbackHoldsBackRepeats) {
  PriceCallbackPending pending;
  EnableDebugSwitches(kGeneratePriceFeedLog);
  StartTraceFile();
  QueuePriceCallback(pending, {"LME", "CA", "3M"});
  QueuePriceCallback(pending, {"LME", "CA", "3M"});
  EXPECT_EQ(QueuedCallbackCount(), 1u);
  ClearCallbacks();
  pending.Clear();
  QueuePriceCallback(pending, {"LME", "CA", "3M"});
  EXPECT_EQ(QueuedCallbackCount(), 1u);
  const std::string trace = TraceText();
  EXPECT_EQ(Occurrences(trace, "Pricecallback added for LME\\CA\\3M"), 2u);
  EXPECT_EQ(Occurrences(trace, "Pricecallback already listed for LME\\CA\\3M"), 1u);
}

// With all three change flags false nothing is queued. One true flag is enough, and the record
// then carries all three sides, including the unchanged ones. The flags become letters at 148 to
// 150 in the order bid, offer, last, so a change of the offer alone reads "NYN".
TEST_F(CallbackPayloads, TickerNeedsAChangedSide) {
  QueueTickerCallback({"E", "C", "D"}, {101.25, 5, false}, {101.5, 6, false}, {101.0, 7, false});
  EXPECT_EQ(QueuedCallbackCount(), 0u);
  QueueTickerCallback({"E", "C", "D"}, {101.25, 5, false}, {1e20, 6, true}, {0.1, 7, false});
  const auto ticker = TakeOnly();
  EXPECT_EQ(TextAt(ticker, 73), "101.25");
  EXPECT_EQ(IntAt(ticker, 94), 5);
  EXPECT_EQ(TextAt(ticker, 98), "1E20");
  EXPECT_EQ(IntAt(ticker, 119), 6);
  EXPECT_EQ(TextAt(ticker, 123), "0.1");
  EXPECT_EQ(IntAt(ticker, 144), 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ticker.payload.data()) + 148, 3), "NYN");
  EXPECT_TRUE(ZeroFrom(ticker, 151));
}

// The price is trimmed and cut to ten characters, although 21 bytes lie between its offset 77 and
// the next field at 98. The eight-digit date is stored twice: its first seven digits fill 98 to
// 104 with no room for a terminator, and the whole text stands at 112, ending with its terminator
// at 120.
TEST_F(CallbackPayloads, SettlementKeepsTheWholeDate) {
  QueueSettlementCallback({" LME ", "CA", "3M"}, "  1234567890123 ", 7, "20261224", "153000");
  const auto settlement = TakeOnly();
  EXPECT_EQ(settlement.kind, nqSettlementCallback);
  EXPECT_EQ(TextAt(settlement, 0), "LME");
  EXPECT_EQ(IntAt(settlement, 73), 7);
  EXPECT_EQ(TextAt(settlement, 77), "1234567890");
  EXPECT_EQ(TextAt(settlement, 112), "20261224");
  EXPECT_EQ(TextAt(settlement, 105), "153000");
  // The bytes from 98 read as they always did: the date's head runs into the time.
  EXPECT_EQ(TextAt(settlement, 98), "2026122153000");
  EXPECT_TRUE(ZeroFrom(settlement, 121));

  // A price of blanks alone is sent as "0", not as an empty text.
  QueueSettlementCallback({"LME", "CA", "3M"}, "   ", 23, "20261224", "153000");
  EXPECT_EQ(TextAt(TakeOnly(), 77), "0");
}

// The slots follow no arithmetic rule: 24 gives 77 but 25 gives 76, and 23 has no slot although
// its neighbours do. A type without a slot yields nullopt.
TEST(SettlementPriceSlots, ByPriceType) {
  const std::pair<int, std::optional<int>> cases[] = {
      {7, 75}, {21, 70}, {22, 71}, {24, 77}, {25, 76}, {23, std::nullopt}, {0, std::nullopt}};
  for (const auto& [type, slot] : cases) EXPECT_EQ(SettlementPriceSlot(type), slot) << type;
}

// Runs the remaining builders through one table. A new row needs the builder call, the expected
// kind, the record's size in bytes and the checks of its fields.
TEST_F(CallbackPayloads, ReferenceDataRecords) {
  struct Case {
    std::function<void()> build;
    int32_t kind;
    // The record's length, which is also the offset where the zero tail must start.
    std::size_t size;
    std::function<void(const TCallbackRec&)> check;
  };
  const Case cases[] = {
      {[] { QueueLinkStateCallback(nqPriceStateChange, 2, 5); }, nqPriceStateChange, 2,
       [](const TCallbackRec& r) {
         EXPECT_EQ(std::to_integer<int>(r.payload[0]), 2);
         EXPECT_EQ(std::to_integer<int>(r.payload[1]), 5);
       }},
      {[] { QueueMessageCallback(" 12 "); }, nqMessage, 11,
       [](const TCallbackRec& r) { EXPECT_EQ(TextAt(r, 0), " 12 "); }},
      {[] { QueueExchangeRateCallback(" USD "); }, nqExchangeRate, 11,
       [](const TCallbackRec& r) { EXPECT_EQ(TextAt(r, 0), "USD"); }},
      {[] { QueueOrderFailureCallback(nqAmendFailureCallback, " 77 "); }, nqAmendFailureCallback,
       22,
       [](const TCallbackRec& r) {
         EXPECT_EQ(TextAt(r, 0), "77");
         // The second 11-byte field stays empty but still counts towards the record's 22 bytes.
         EXPECT_EQ(TextAt(r, 11), "");
       }},
      {[] {
         // Two values are too long on purpose. "12345" is cut to three characters at 37, and the
         // 300 letters to 255 at 70, which with the terminator puts the next field at 326.
         QueueConnectivityStatusCallback({" id ", "12345", "2", "3", "five", std::string(300, 's'),
                                          "7", "8", "nine", "ten"});
       },
       nqConnectivityStatus, 394,
       [](const TCallbackRec& r) {
         EXPECT_EQ(TextAt(r, 0), "id");
         EXPECT_EQ(TextAt(r, 37), "123");
         EXPECT_EQ(TextAt(r, 45), "3");
         EXPECT_EQ(TextAt(r, 70), std::string(255, 's'));
         EXPECT_EQ(TextAt(r, 383), "ten");
       }},
      {[] { QueueStrategyCallback(nqStrategyCreateFailure, {" U ", "E", "C", "D", std::string(60, 'x')}); },
       nqStrategyCreateFailure, 135,
       [](const TCallbackRec& r) {
         EXPECT_EQ(TextAt(r, 0), "U");
         EXPECT_EQ(TextAt(r, 33), "D");
         // Fifty of the 60 characters remain; with the terminator they fill 84 to 134, the end of
         // the 135-byte record.
         EXPECT_EQ(TextAt(r, 84), std::string(50, 'x'));
       }},
      {[] { QueueGenericPriceCallback({"E", "C", "D"}, 27, "Q"); }, nqGenericPriceUpdate, 79,
       [](const TCallbackRec& r) {
         EXPECT_EQ(IntAt(r, 73), 27);
         EXPECT_EQ(TextAt(r, 77), "Q");
       }},
      {[] { QueueExchangeCallback(nqPurgeCompleted, " LME "); }, nqPurgeCompleted, 11,
       [](const TCallbackRec& r) { EXPECT_EQ(TextAt(r, 0), "LME"); }},
      {[] { QueueCommodityCallback(nqCommodityUpdated, "LME ", " CA"); }, nqCommodityUpdated, 22,
       [](const TCallbackRec& r) {
         EXPECT_EQ(TextAt(r, 0), "LME");
         EXPECT_EQ(TextAt(r, 11), "CA");
       }},
      {[] { QueueTraderAddedCallback(nqTraderAdded, {" T1 ", " BO ", false, -500}); },
       nqTraderAdded, 47,
       [](const TCallbackRec& r) {
         EXPECT_EQ(TextAt(r, 0), "T1");
         EXPECT_EQ(TextAt(r, 21), "BO");
         // The false flag is stored as the letter N, not as a zero byte, and the signed limit
         // follows directly at 43.
         EXPECT_EQ(CharAt(r, 42), 'N');
         EXPECT_EQ(IntAt(r, 43), -500);
       }},
      {[] {
         // The first number takes four bytes at 22 and the next three take one byte each at 26 to
         // 28. The true flag becomes Y at 29, ahead of the three letters passed as they are.
         QueueOrderTypeCallback({" LMT ", " LME ", 2, 1, 1, 0, true, 'N', 'Y', 'G', " TT "});
       },
       nqOrderTypeUpdate, 36,
       [](const TCallbackRec& r) {
         EXPECT_EQ(TextAt(r, 0), "LMT");
         EXPECT_EQ(TextAt(r, 11), "LME");
         EXPECT_EQ(IntAt(r, 22), 2);
         EXPECT_EQ(std::to_integer<int>(r.payload[26]), 1);
         EXPECT_EQ(std::to_integer<int>(r.payload[28]), 0);
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.payload.data()) + 29, 4), "YNYG");
         EXPECT_EQ(TextAt(r, 33), "TT");
       }},
  };
  // TakeOnly empties the queue after each build, so a row's record cannot be mistaken for the one
  // before.
  for (const auto& c : cases) {
    c.build();
    const auto record = TakeOnly();
    EXPECT_EQ(record.kind, c.kind);
    c.check(record);
    EXPECT_TRUE(ZeroFrom(record, c.size)) << "kind " << c.kind;
  }
}

// Status 10 is logged by name, while 21 has none and leaves the text blank. The newline in the
// second search proves that nothing follows the blank, not even the number.
TEST_F(CallbackPayloads, OrderLogNamesTheStatus) {
  StartTraceFile();
  EnableDebugSwitches(kGenerateOrderLog);
  QueueOrderCallback(nqOrder, "5", "4", 10, 1);
  QueueOrderCallback(nqOrder, "6", "6", 21, 1);
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("Adding Order Callback 5, Old ID=4 status= osFilled"), std::string::npos);
  EXPECT_NE(trace.find("Adding Order Callback 6, Old ID=6 status= \n"), std::string::npos);
}

}  // namespace
}  // namespace razadur::testing
