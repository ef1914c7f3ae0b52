// The strategy creation request in both forms: where each leg's contract is looked up, the
// codes taken from it, the tagged 3365 and the fixed-width 0094 field by field.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "link/buffer.h"
#include "link/strategy_legs.h"
#include "link/strategy_messages.h"
#include "model/model_fixture.h"

namespace razadur::testing {
namespace {

using namespace std::string_literals;

// The commodity is taken from the text before a backslash if there is one, even if that text is
// empty; otherwise from the leg's own commodity, in the tagged form only; otherwise from the
// "WHEAT" passed to the call. Blanks around the backslash are dropped.
TEST(StrategyLegs, ContractNamesOfALeg) {
  struct Case {
    const char* legContract;
    const char* legCommodity;
    TStrategyForm form;
    const char* commodity;
    const char* date;
  };
  const Case cases[] = {
      {"MAR27", "", TStrategyForm::Tagged, "WHEAT", "MAR27"},
      {"MAR27", "CORN", TStrategyForm::Tagged, "CORN", "MAR27"},
      {"MAR27", "CORN", TStrategyForm::FixedWidth, "WHEAT", "MAR27"},
      {"CORN \\ JUN27", "", TStrategyForm::Tagged, "CORN", "JUN27"},
      // The backslash form wins over a leg commodity, and needs no blanks around it.
      {"CORN\\JUN27", "OATS", TStrategyForm::Tagged, "CORN", "JUN27"},
      {"CORN \\ JUN27", "", TStrategyForm::FixedWidth, "CORN", "JUN27"},
      // A backslash at the very start once cut the commodity before its first character.
      {"\\JUN27", "", TStrategyForm::Tagged, "", "JUN27"},
      {" \\", "", TStrategyForm::Tagged, "", ""},
  };
  for (const Case& c : cases) {
    const TStrategyLegValues leg{c.legContract, "", 1, c.legCommodity};
    const TLegContractNames names = LegContractNames(leg, "WHEAT", c.form);
    EXPECT_EQ(names.commodity, c.commodity) << c.legContract;
    EXPECT_EQ(names.date, c.date) << c.legContract;
  }
}

// Side 1 stands for a ratio above zero and side 2 for zero or below, so -2 gives "2 2" and 0 gives
// "0 2".
TEST(StrategyLegs, RatioCodeIsTheMagnitudeAndTheSide) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {-2, "2 2"},
      {3, "3 1"},
      {1, "1 1"},
      {0, "0 2"},
      {-1, "1 2"},
      // The lowest ratio has no 32-bit absolute value.
      {INT32_MIN, "2147483648 2"},
      {INT32_MAX, "2147483647 1"},
  };
  for (const auto& [ratio, code] : cases) EXPECT_EQ(RatioCode(ratio), code) << ratio;
}

// The model has MAR27 and SPREAD under WHEAT and JUN27 only under CORN, so whether a JUN27 leg is
// found shows which commodity the lookup used.
class StrategyMessagesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    TCommodity* wheat = AddCommodity("EXA", "WHEAT");
    AddContract(wheat, "F", "MAR27", "20270315");
    TContractItem* spread = AddContract(wheat, "S", "SPREAD");
    spread->DeltaList().SetLegs({{"S", "A1", "B1", "", ""}});
    AddContract(AddCommodity("EXA", "CORN"), "F", "JUN27");
  }

  TStrategyLegLookup LookUp(const std::vector<TStrategyLegValues>& legs, TStrategyForm form) {
    return LookUpStrategyLegs(*S().ContractQ, "EXA", "WHEAT", 'B', legs, form);
  }
};

TEST_F(StrategyMessagesTest, LegCodesComeFromEachLegsContractWithTheKindOnTheFirst) {
  const TStrategyLegLookup lookup = LookUp(
      {{"MAR27", "L1", -2, ""}, {"SPREAD", "L2", 3, ""}, {"JUN27", "L3", 1, "CORN"}}, TStrategyForm::Tagged);
  ASSERT_EQ(lookup.unknownLeg, 0);
  ASSERT_EQ(lookup.codes.size(), 3u);
  EXPECT_EQ(lookup.codes[0].X1, "BF");
  EXPECT_EQ(lookup.codes[0].X4, "L1");
  // The signed ratio is kept here; the tagged message turns it into "2 2", the fixed one writes it
  // as -2.
  EXPECT_EQ(lookup.codes[0].Ratio, -2);
  EXPECT_EQ(lookup.codes[1].X1, "S");
  EXPECT_EQ(lookup.codes[1].X2, "A1");
  EXPECT_EQ(lookup.codes[1].X3, "B1");
  // Found through the leg's own CORN, and without the kind: that goes before the first leg's X1
  // only.
  EXPECT_EQ(lookup.codes[2].X1, "F");
}

TEST_F(StrategyMessagesTest, AControlByteKindIsNotPutInFront) {
  const TStrategyLegLookup lookup =
      LookUpStrategyLegs(*S().ContractQ, "EXA", "WHEAT", '\0', {{"MAR27", "", 1, ""}}, TStrategyForm::FixedWidth);
  ASSERT_EQ(lookup.codes.size(), 1u);
  EXPECT_EQ(lookup.codes[0].X1, "F");
}

// unknownLeg counts from 1 and gives the leg that wasn't found, with 0 for none; a backslash lets
// the fixed form reach CORN after all.
TEST_F(StrategyMessagesTest, AnUnknownLegIsNamed) {
  // The fixed form ignores the leg commodity, so CORN's JUN27 is not found under WHEAT.
  EXPECT_EQ(LookUp({{"MAR27", "", 1, ""}, {"JUN27", "", 1, "CORN"}}, TStrategyForm::FixedWidth).unknownLeg, 2);
  EXPECT_EQ(LookUp({{"MAR27", "", 1, ""}, {"CORN \\ JUN27", "", 1, ""}}, TStrategyForm::FixedWidth).unknownLeg, 0);
  EXPECT_EQ(LookUp({{"DEC99", "", 1, ""}}, TStrategyForm::Tagged).unknownLeg, 1);
}

// Filled by hand as a lookup would leave it, with gaps in different places: the first leg has no
// X2 or X3, the second no X4. The kind 'B' is already part of "BF".
TStrategyRequest TwoLegRequest() {
  TStrategyRequest request;
  request.Kind = 'B';
  request.Exchange = "EXA";
  request.Commodity = "WHEAT";
  request.LegsText = "MAR27SPREAD";
  request.ExpiryDate = "20270315";
  request.LastTradeDate = "20270314";
  request.Legs = {{"BF", "", "", "L1", -2}, {"S", "A1", "B1", "", 3}};
  return request;
}

TEST_F(StrategyMessagesTest, TaggedRequestCarriesOneGroupOccurrencePerLeg) {
  TMSQTVContractDateCreate message;
  message.SetFields(TwoLegRequest(), "trader1");
  // Each field is its own literal because a hex escape takes all hex digits after it: "\x01C=" in
  // one piece would start with byte 0x1C. The second leg's empty X4 is left out, unlike the first
  // leg's empty X2 and X3.
  EXPECT_EQ(message.MessageText(),
            "Msg=3365\x01"
            "Ex=EXA\x01"
            "C=WHEAT\x01"
            "CD=MAR27SPREAD\x01"
            "XD=20270315\x01"
            "LT=20270314\x01"
            "Mar=0\x01"
            "Usr=trader1\x01"
            "<SG=1\x01"
            "X1=BF\x01"
            // Padded: the first leg's contract has no second or third code.
            "X2=\x01"
            "X3=\x01"
            "X4=L1\x01"
            "X5=2 2\x01"
            "EG>=1\x01"
            "<SG=1\x01"
            "X1=S\x01"
            "X2=A1\x01"
            "X3=B1\x01"
            "X5=3 1\x01"
            "EG>=1\x01"s);
}

// Empty leg text and dates drop their CD, XD and LT fields, while Mar goes out as 0 and the user
// is sent regardless.
TEST_F(StrategyMessagesTest, TaggedRequestWithoutLegsOrUnderlyingSendsThePlainFields) {
  TStrategyRequest request;
  request.Exchange = "EXA";
  request.Commodity = "WHEAT";
  TMSQTVContractDateCreate message;
  message.SetFields(request, "trader1");
  EXPECT_EQ(message.MessageText(),
            "Msg=3365\x01"
            "Ex=EXA\x01"
            "C=WHEAT\x01"
            "Mar=0\x01"
            "Usr=trader1\x01"s);
}

// SetFields picks one leg by its number from 1, which is also written at offset 74, so two legs
// need two messages.
TEST_F(StrategyMessagesTest, FixedRequestLaysOutOneLeg) {
  const TStrategyRequest request = TwoLegRequest();
  struct Case {
    int leg;
    std::vector<std::pair<int, std::string>> fields;  // offset, text (blank-padded to the next)
  };
  // 4 + 10 + 10 for code, exchange and commodity, then 11 characters of leg text filled to 50, end
  // at offset 74.
  const std::string head = "0094EXA       WHEAT     MAR27SPREAD" + std::string(39, ' ');
  // The numbers at 74 and 94 are right-aligned, the ratio at 144 is left-aligned with its sign.
  const Case cases[] = {
      {1, {{0, head}, {74, "   1"}, {78, "20270315"}, {86, "20270314"}, {94, "         0"}, {104, "BF        "}, {114, std::string(10, ' ')}, {124, std::string(10, ' ')}, {134, "L1        "}, {144, "-2        "}}},
      {2, {{0, head}, {74, "   2"}, {104, "S         "}, {114, "A1        "}, {124, "B1        "}, {144, "3         "}}},
  };
  for (const Case& c : cases) {
    TMContractDateCreate message;
    message.SetFields(request, c.leg);
    TDynamicBuffer buffer;
    message.FillBuffer(buffer);
    int count = 0;
    const std::byte* data = buffer.Peek(count);
    ASSERT_EQ(count, 2 + 154);
    const std::string frame(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
    // 0x009A is 154, high byte first, and leaves out the two length bytes. The s suffix keeps the
    // leading zero byte, which would end a plain C string.
    EXPECT_EQ(frame.substr(0, 2), "\x00\x9A"s);
    const std::string body = frame.substr(2);
    for (const auto& [offset, text] : c.fields) {
      EXPECT_EQ(body.substr(static_cast<std::size_t>(offset), text.size()), text) << "leg " << c.leg << " at " << offset;
    }
  }
}

// Each text is cut at its width, 13 characters to 10 and 800 to 50, so that the fields behind it
// keep their offsets.
TEST_F(StrategyMessagesTest, FixedRequestCutsLongTextsToTheirFields) {
  TStrategyRequest request;
  request.Exchange = "EXCHANGE-LONG";
  request.LegsText = std::string(16 * 50, 'L');
  request.Legs = {{"K" + std::string(20, 'X'), "", "", "", -5}};
  TMContractDateCreate message;
  message.SetFields(request, 1);
  const std::string_view body = message.Body();
  ASSERT_EQ(body.size(), 154u);
  EXPECT_EQ(body.substr(4, 10), "EXCHANGE-L");
  EXPECT_EQ(body.substr(24, 50), std::string(50, 'L'));
  EXPECT_EQ(body.substr(74, 4), "   1");
  EXPECT_EQ(body.substr(104, 10), "KXXXXXXXXX");
  EXPECT_EQ(body.substr(144, 10), "-5        ");
}

}  // namespace
}  // namespace razadur::testing
