/*
 * Checks how property tables turn items into streams and copies, using a small sample class first
 * and the real model classes after it. Values are written without their names, so writer and
 * reader agree only through the sorted order of the stored properties. A renamed, added or removed
 * stored property therefore shifts the bytes of those behind it. The last tests use TExchange to
 * check time stamps, UUIDs, the purge rule and the list of groups an item belongs to.
 */
#include "model/property_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/contract_item.h"
#include "model/contract_template.h"
#include "model_fixture.h"

namespace razadur {
namespace {

using testing::Hex;

// A small item class with the shapes the codec knows.
class SampleItem : public TStreamable {
 public:
  // Declared and registered out of sorted order and in mixed case, so the tests can tell the
  // table's order from the order of declaration.
  std::string Zeta;
  bool alpha = false;
  char Beta = ' ';
  double Alph = 0;
  std::int32_t Computed = 0;
  std::string extra;
  // Lets the clone test prove that copying does not go through ReadExtra.
  int readExtraCalls = 0;

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<SampleItem>(); }
  std::string_view ClassName() const override { return "SampleItem"; }
  const PropertyTable& Properties() const override {
    // Built on the first call and shared by all instances; being static, it outlives the reference
    // returned here.
    static const PropertyTable table(&TStreamable::Properties(),
                                     {
                                         FieldProperty<&SampleItem::Zeta>("Zeta"),
                                         FieldProperty<&SampleItem::alpha>("alpha"),
                                         FieldProperty<&SampleItem::Beta>("Beta"),
                                         FieldProperty<&SampleItem::Alph>("Alph"),
                                         UnstoredProperty("ReadOnly"),
                                     });
    return table;
  }
  // Extra data is separate from the property table: WriteProps does not write it, as the exact
  // byte check below shows.
  void WriteExtra(TMemoryStream& stream) const override { WriteStreamString(stream, extra); }
  void ReadExtra(TMemoryStream& stream) override {
    ++readExtraCalls;
    ReadStreamString(stream, extra);
  }

 protected:
  // The cast is not checked at run time, so the source has to be a SampleItem.
  void CopyExtraFrom(const TStreamable& source) override { extra = static_cast<const SampleItem&>(source).extra; }
};

TEST(PropertyTable, NamesSortWithoutRegardToLetterCaseShorterFirst) {
  SampleItem item;
  const auto names = item.Properties().Names();
  // Alph matches the first four letters of alpha when case is ignored, so the shorter name decides
  // and comes first.
  const std::vector<std::string_view> expected = {"Alph", "alpha", "Beta", "ReadOnly", "Zeta"};
  EXPECT_EQ(names, expected);
}

TEST(PropertyTable, ValuesUseTheEncodingOfTheirKind) {
  SampleItem item;
  item.alpha = true;
  item.Beta = 'Y';
  item.Alph = 1.5;
  TMemoryStream stream;
  WriteProps(stream, item);
  // Alph (extended 1.5), alpha (01), Beta ('Y'), Zeta (empty); the read-only one is skipped.
  EXPECT_EQ(Hex(stream.Bytes()), "00 00 00 00 00 00 00 C0 FF 3F 01 59 00");
  SampleItem back;
  // Writing leaves the position at the end, so the stream must be rewound before it is read.
  stream.SetPosition(0);
  ReadProps(stream, back);
  EXPECT_EQ(back.Alph, 1.5);
  EXPECT_TRUE(back.alpha);
  EXPECT_EQ(back.Beta, 'Y');
  // Nothing left over means that reading used up exactly the bytes that were written.
  EXPECT_EQ(stream.Remaining(), 0u);
}

TEST(PropertyTable, NegativeStringLengthReadsAsEmptyAndBadBooleansFail) {
  SampleItem item;
  item.Zeta = "before";
  TMemoryStream stream;
  // Built by hand in table order: Alph, alpha, Beta, then Zeta with a length of -1. Zeta held text
  // before, so the check shows that the field is replaced and not skipped.
  WriteExtended(stream, 0);
  WriteVarInt(stream, 0);
  WriteChar(stream, 'N');
  WriteVarInt(stream, -1);
  stream.SetPosition(0);
  ReadProps(stream, item);
  EXPECT_EQ(item.Zeta, "");

  TMemoryStream bad;
  WriteExtended(bad, 0);
  // Lands on alpha, the second stored value, where 7 is neither false nor true.
  WriteVarInt(bad, 7);
  bad.SetPosition(0);
  EXPECT_THROW(ReadProps(bad, item), StreamError);
}

TEST(PropertyTable, CloneCopiesStoredFieldsAndExtraWithoutReadingAStream) {
  SampleItem item;
  item.Zeta = "z";
  item.Alph = 2.25;
  item.extra = "extra data";
  item.Computed = 42;  // neither property nor extra data
  // Zeta and Alph are copied through the table, extra through CopyExtraFrom. Computed belongs to
  // neither, so the copy keeps its default.
  auto copy = CloneAs(item);
  EXPECT_EQ(copy->Zeta, "z");
  EXPECT_EQ(copy->Alph, 2.25);
  EXPECT_EQ(copy->extra, "extra data");
  EXPECT_EQ(copy->Computed, 0);
  EXPECT_EQ(copy->readExtraCalls, 0);
}

// Leaves out entries that are listed but not stored, so the result is the sequence of values in a
// stream.
std::vector<std::string_view> StoredNames(const TStreamable& item) {
  std::vector<std::string_view> names;
  for (const auto& p : item.Properties().Entries()) {
    if (p.IsStored()) names.push_back(p.name);
  }
  return names;
}

// These lists fix the stream layout of each class. Sorting ignores case, which is why expiryDate
// stands between ESATemplate and lastTrade.
TEST(PropertyTable, EachClassStoresItsPropertiesInTheDocumentedOrder) {
  using Names = std::vector<std::string_view>;
  EXPECT_EQ(StoredNames(TExchange()),
            (Names{"AmendEnabled", "CustomDecimal", "Decimals", "EnableAA", "EnableBasis", "EnableBlock",
                   "EnableCross", "ISO", "Name", "QueryEnabled", "RFQA", "RFQT", "StrategyCreator", "TicketType"}));
  EXPECT_EQ(StoredNames(TCommodity()), (Names{"Currency", "ExchangeName", "Group", "MarketSubscriptionCount",
                                              "Name", "OnePoint", "TickSize", "TicksPerPoint"}));
  // VTSList is missing from the stored names above: it is listed in the table but takes no bytes
  // in a stream.
  EXPECT_EQ(TCommodity().Properties().Names().back(), "VTSList");
  EXPECT_EQ(StoredNames(TOrderTypeItem()),
            (Names{"AutoCreated", "DatesRequired", "ExchangeName", "GTCFlag", "Name", "OrderTypeID",
                   "PricesRequired", "RealSynthetic", "TicketType", "TimeTriggered", "VolumesRequired"}));
  EXPECT_EQ(StoredNames(TTraderAccountItem()),
            (Names{"BackOfficeID", "EOSFlatten", "LossLimit", "MarginRating", "MaxOustandingOrders", "PosDirty",
                   "ReceivedSOD", "Tradable", "TraderAccount"}));
  EXPECT_EQ(StoredNames(TContractTemplate()),
            (Names{"ContractType", "ESATemplate", "expiryDate", "lastTrade", "lnCommodity", "lnContract",
                   "lnExchange", "margin", "marketReference", "TickSize", "TicksPerPoint"}));
  EXPECT_EQ(StoredNames(TContractItem()),
            (Names{"AtBestBid", "AtBestOffer", "ExecutionDiff", "FirstFillPrice", "FirstFillPriceEntered",
                   "ForcedSubscription", "LastBuyer", "LastFillPrice", "LastFillPriceEntered", "LastSeller",
                   "MarketSubscriptionCount", "PriceStatus"}));
  // Twelve of the thirty entries are stored, as listed above; the others are known by name only.
  EXPECT_EQ(TContractItem().Properties().Count(), 30u);
  EXPECT_EQ(StoredNames(TExchangeRate()), (Names{"Currency", "Rate"}));
}

TEST(PropertyTable, OutOfRangeEnumerationsFailTheRecord) {
  TExchange exchange;
  // StrategyCreator is the 13th stored value: 3 is no TStrategyCreator.
  TMemoryStream bad;
  for (int i = 0; i < 7; ++i) WriteVarInt(bad, 0);  // AmendEnabled .. EnableCross (Decimals included)
  WriteStreamString(bad, "");                       // ISO
  WriteStreamString(bad, "X");                      // Name
  for (int i = 0; i < 3; ++i) WriteVarInt(bad, 0);  // QueryEnabled, RFQA, RFQT
  WriteVarInt(bad, 3);                              // StrategyCreator
  // Fills TicketType, the 14th and last stored value, so the record is complete and the failure
  // cannot come from a stream that ends early.
  WriteChar(bad, 'E');
  bad.SetPosition(0);
  EXPECT_THROW(ReadProps(bad, exchange), StreamError);
}

class UUIDStreamableTest : public testing::ModelTest {};

TEST_F(UUIDStreamableTest, TimeStampsUUIDsAndPurgeability) {
  TExchange item;
  item.SetTimeStamp(kStampAdded);
  item.SetTimeStamp(kStampUpdated);
  // Added was stamped first, yet it reads 0 once Updated is stamped, so one of the three times is
  // set at the end.
  EXPECT_EQ(item.AddedTime, 0);
  EXPECT_NE(item.UpdatedTime, 0);
  EXPECT_EQ(item.DeletedTime, 0);

  item.SetUUID("");
  // Two braces, 32 hexadecimal digits in upper case and four hyphens make 38 characters. The first
  // hyphen follows the brace and eight digits, at index 9; the last is at index 24.
  ASSERT_EQ(item.UUID.size(), 38u);
  EXPECT_EQ(item.UUID.front(), '{');
  EXPECT_EQ(item.UUID.find_first_of("abcdef"), std::string::npos);
  EXPECT_EQ(item.UUID[9], '-');
  EXPECT_EQ(item.UUID[24], '-');
  item.SetUUID("mine");
  EXPECT_EQ(item.UUID, "mine");

  struct Case {
    DateTime deleted;
    std::int32_t status;
    DateTime limit;
    bool purgeable;
  };
  // Purging needs a deletion time, status 3 and a deletion no later than the limit. The cases fail
  // one condition each, and the last shows that a time equal to the limit still counts.
  const Case cases[] = {{0, 3, 100, false}, {50, 2, 100, false}, {150, 3, 100, false}, {100, 3, 100, true}};
  for (const auto& c : cases) {
    item.DeletedTime = c.deleted;
    item.Status = c.status;
    EXPECT_EQ(item.IsPurgeable(c.limit), c.purgeable) << c.deleted << " " << c.status;
  }
}

// An item in the group of its own UUID keeps no copy of the text; the list reads the same as
// one that holds the text, in the order the groups came, and keeps the old text when the UUID
// changes or the groups move to another item.
TEST_F(UUIDStreamableTest, GroupsOfTheItemsOwnUUIDReadAsTheText) {
  using Groups = std::vector<std::string>;
  TExchange item;
  item.SetUUID("{OWN}");
  EXPECT_TRUE(item.BelongsToSnapshot().empty());
  item.KeepBelongsTo("{OWN}");
  item.KeepBelongsTo("{OWN}");
  EXPECT_EQ(item.BelongsToSnapshot(), Groups{"{OWN}"});
  item.KeepBelongsTo("{G}");
  // A group already kept is not added again, even with another one in between, and it holds its
  // first place.
  item.KeepBelongsTo("{OWN}");
  EXPECT_EQ(item.BelongsToSnapshot(), (Groups{"{OWN}", "{G}"}));

  TExchange other;
  other.SetUUID("{OTHER}");
  other.KeepBelongsTo("{G}");
  other.KeepBelongsTo("{OTHER}");
  other.KeepOwnUUID();
  EXPECT_EQ(other.BelongsToSnapshot(), (Groups{"{G}", "{OTHER}"}));

  TExchange own;
  own.SetUUID("{O}");
  own.KeepOwnUUID();
  own.KeepOwnUUID();
  // The item's own group, kept by KeepOwnUUID, and the same UUID given as text count as one group.
  own.KeepBelongsTo("{O}");
  EXPECT_EQ(own.BelongsToSnapshot(), Groups{"{O}"});
  own.KeepBelongsTo("{G}");
  // The own group stays behind as the text {O} in its old place; the new UUID joins the list only
  // when it is kept, at the end.
  own.SetUUID("{O2}");
  own.KeepOwnUUID();
  own.KeepOwnUUID();
  EXPECT_EQ(own.BelongsToSnapshot(), (Groups{"{O}", "{G}", "{O2}"}));

  TExchange added;
  added.SetUUID("{A}");
  // Unlike KeepBelongsTo, AddBelongsTo does not look for duplicates.
  added.AddBelongsTo("{A}");
  added.AddBelongsTo("{A}");
  EXPECT_EQ(added.BelongsToSnapshot(), (Groups{"{A}", "{A}"}));

  TExchange renamed;
  renamed.SetUUID("{OLD}");
  renamed.KeepBelongsTo("{OLD}");
  // Setting the same UUID again leaves the list as it is.
  renamed.SetUUID("{OLD}");
  EXPECT_EQ(renamed.BelongsToSnapshot(), Groups{"{OLD}"});
  renamed.SetUUID("{NEW}");
  EXPECT_EQ(renamed.UUID, "{NEW}");
  EXPECT_EQ(renamed.BelongsToSnapshot(), Groups{"{OLD}"});
  renamed.KeepBelongsTo("{NEW}");
  EXPECT_EQ(renamed.BelongsToSnapshot(), (Groups{"{OLD}", "{NEW}"}));

  TExchange taker;
  taker.SetUUID("{T}");
  taker.KeepBelongsTo("{T}");
  TExchange giver;
  giver.SetUUID("{GIVER}");
  giver.KeepBelongsTo("{GIVER}");
  // The taker's own group has to survive as {T} although its UUID is replaced. The giver's group
  // must still read as {GIVER} when it is moved after its UUID was taken.
  taker.TakeUUID(giver);
  EXPECT_EQ(taker.UUID, "{GIVER}");
  giver.MoveBelongsTo(taker);
  EXPECT_TRUE(giver.BelongsToSnapshot().empty());
  EXPECT_EQ(taker.BelongsToSnapshot(), (Groups{"{T}", "{GIVER}"}));
}

}  // namespace
}  // namespace razadur
