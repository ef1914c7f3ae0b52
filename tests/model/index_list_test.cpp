#include "model/index_list.h"

#include <gtest/gtest.h>

#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "model_fixture.h"

namespace razadur {
namespace {

using testing::Hex;

class NamedItem : public TStreamable {
 public:
  std::string Key;
  std::int32_t Value = 0;
  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<NamedItem>(); }
  std::string_view ClassName() const override { return "NamedItem"; }
  const PropertyTable& Properties() const override {
    static const PropertyTable table(&TStreamable::Properties(), {FieldProperty<&NamedItem::Key>("Key"),
                                                                  FieldProperty<&NamedItem::Value>("Value")});
    return table;
  }
};

std::unique_ptr<TStreamable> Named(std::string key, std::int32_t value = 0) {
  auto item = std::make_unique<NamedItem>();
  item->Key = std::move(key);
  item->Value = value;
  return item;
}

std::unique_ptr<TIndexList> MakeList(bool sorted = true) {
  auto list = std::make_unique<TIndexList>("Named", "TNamedQ", std::make_unique<NamedItem>(), true);
  list->SetKeyProvider([](const TStreamable& item) { return static_cast<const NamedItem&>(item).Key; });
  list->SetSorted(sorted);
  return list;
}

std::string KeysOf(const TIndexList& list) {
  std::string keys;
  for (std::int32_t i = 0; i < list.Count(); ++i) keys += static_cast<const NamedItem*>(list.At(i))->Key + ",";
  return keys;
}

// The keys of `model` as KeysOf lists them in a list of that direction.
std::string KeysInOrder(const std::set<std::string>& model, bool ascending) {
  std::string keys;
  if (ascending) {
    for (const std::string& key : model) keys += key + ",";
  } else {
    for (auto key = model.rbegin(); key != model.rend(); ++key) keys += *key + ",";
  }
  return keys;
}

class IndexListTest : public testing::ModelTest {};

TEST_F(IndexListTest, EmptySectionIsTheCountZeroAfterTheVersionOfTheFirstSection) {
  auto list = MakeList();
  TMemoryStream stream;
  list->SaveToStream(stream, SectionPlace::First);
  list->SaveToStream(stream, SectionPlace::Later);
  EXPECT_EQ(Hex(stream.Bytes()), "9D E9 D2 A5 0B 00 00");
}

TEST_F(IndexListTest, ThreeItemsRoundTripInTheirOrder) {
  auto list = MakeList();
  for (const char* key : {"b", "c", "a"}) list->Add(Named(key, key[0]));
  TMemoryStream stream;
  list->SaveToStream(stream, SectionPlace::Later);
  EXPECT_EQ(Hex(stream.Bytes()), "03 01 61 A1 01 01 62 A2 01 01 63 A3 01");
  auto back = MakeList();
  stream.SetPosition(0);
  back->LoadFromStream(stream, true, SectionPlace::Later);
  EXPECT_EQ(KeysOf(*back), "a,b,c,");
  EXPECT_EQ(static_cast<NamedItem*>(back->GetByKey("c"))->Value, 'c');
  EXPECT_NE(TraceText().find("Reading 3 TNamedQ"), std::string::npos);
}

TEST_F(IndexListTest, WrongVersionAndImpossibleCountsFailTheLoad) {
  const std::string cases[] = {
      std::string("\x9C\xE9\xD2\xA5\x0B\x00", 6),      // version 6
      std::string("\x9D\xE9\xD2\xA5\x0B\x05\x00", 7),  // five records in one byte
      std::string("\x9D\xE9\xD2\xA5\x0B\x40", 6),      // a negative count
  };
  for (const auto& bytes : cases) {
    auto list = MakeList();
    TMemoryStream stream(bytes);
    EXPECT_THROW(list->LoadFromStream(stream, true, SectionPlace::First), StreamError) << Hex(bytes);
    EXPECT_FALSE(list->Loading());
  }
  auto list = MakeList();
  TMemoryStream stream(std::string("\x9C\xE9\xD2\xA5\x0B\x00", 6));
  try {
    list->LoadFromStream(stream, true, SectionPlace::First);
  } catch (const StreamError& error) {
    EXPECT_STREQ(error.what(), "Invalid IndexList Stream Version");
  }
}

TEST_F(IndexListTest, OneBadRecordFailsTheLoadAndNamesTheRemainingCount) {
  auto list = MakeList();
  for (const char* key : {"a", "b", "c", "d", "e"}) list->Add(Named(key));
  TMemoryStream stream;
  list->SaveToStream(stream, SectionPlace::Later);
  // Third record's key length made far too long: 01 63 -> 7F.. the rest is out of step.
  std::string bytes = stream.Bytes();
  // Records are "01 <key> 00": the third starts at 1 + 2 * 3.
  bytes[7] = '\x3F';
  TMemoryStream damaged(bytes);
  auto back = MakeList();
  EXPECT_THROW(back->LoadFromStream(damaged, true, SectionPlace::Later), StreamError);
  EXPECT_EQ(KeysOf(*back), "a,b,");
  EXPECT_NE(TraceText().find("TIndexList.LoadFromStream - unable to ReadProps NamedItem 3. Error: "
                             "Unexpected end of stream"),
            std::string::npos);
}

TEST_F(IndexListTest, DuplicateAddIsRefusedTracedAndHandedBack) {
  auto list = MakeList();
  list->Add(Named("a"));
  list->Add(Named("b"));
  AddResult result = list->Add(Named("b", 7));
  EXPECT_FALSE(result.inserted);
  EXPECT_EQ(result.index, 1);
  ASSERT_TRUE(result.refused);
  EXPECT_EQ(static_cast<NamedItem*>(result.refused.get())->Value, 7);
  EXPECT_EQ(list->Count(), 2);
  EXPECT_NE(TraceText().find("Duplicate String \"b\" in List Named"), std::string::npos);
}

TEST_F(IndexListTest, LoadSortsAndDropsLaterDuplicates) {
  auto unsorted = MakeList(false);
  for (const char* key : {"c", "a", "c", "b"}) unsorted->Add(Named(key, key[0] + unsorted->Count()));
  TMemoryStream stream;
  unsorted->SaveToStream(stream, SectionPlace::Later);
  auto list = MakeList();
  stream.SetPosition(0);
  list->LoadFromStream(stream, true, SectionPlace::Later);
  EXPECT_EQ(KeysOf(*list), "a,b,c,");
  EXPECT_EQ(static_cast<NamedItem*>(list->GetByKey("c"))->Value, 'c');  // the first "c" stays
  EXPECT_NE(TraceText().find("Duplicate String \"c\" in List Named"), std::string::npos);
}

// Long runs of adds in a scattered order, with repeats, in both directions: every add reports
// the place the key holds in the list's order at that moment, every repeat is refused, and
// reads between the adds see the whole list in order.
TEST_F(IndexListTest, ScatteredAddsKeepTheirPlacesInEitherDirection) {
  for (const bool ascending : {true, false}) {
    auto list = MakeList();
    list->SetAscending(ascending);
    std::set<std::string> model;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 6000; ++i) {
      seed = seed * 1103515245u + 12345u;
      const std::string key = "K" + std::to_string((seed >> 8) % 4000);
      const auto place = model.lower_bound(key);
      const auto expected = ascending ? std::distance(model.begin(), place)
                                      : std::distance(model.upper_bound(key), model.end());
      const bool fresh = place == model.end() || *place != key;
      const AddResult result = list->Add(Named(key, i));
      ASSERT_EQ(result.inserted, fresh) << key;
      ASSERT_EQ(result.index, expected) << key;
      model.insert(key);
      ASSERT_EQ(static_cast<NamedItem*>(list->GetByKey(key))->Key, key);
      if (i % 1500 == 0) {
        ASSERT_EQ(list->IndexOfKey(key), ascending ? std::distance(model.begin(), model.find(key))
                                                   : std::distance(model.find(key), model.end()) - 1);
      }
    }
    ASSERT_EQ(list->Count(), static_cast<std::int32_t>(model.size()));
    EXPECT_EQ(KeysOf(*list), KeysInOrder(model, ascending));
    // A key changed in place is found under its new key once repositioned.
    auto* moved = static_cast<NamedItem*>(list->At(0));
    moved->Key = "K99999";
    EXPECT_TRUE(list->Reposition(moved));
    EXPECT_EQ(list->GetByKey("K99999"), moved);
    EXPECT_EQ(list->IndexOfItem(moved), ascending ? list->Count() - 1 : 0);
  }
}

// Keys that tie over their first bytes (up to and past the first 31), prefixes of other keys, a
// NUL byte against a key's end and bytes above 0x7F all keep unsigned byte order, whether they
// meet in the main run or in the recent adds.
TEST_F(IndexListTest, KeysThatShareLongPrefixesKeepByteOrder) {
  const std::string common(24, 'P');
  const std::string keys[] = {common + "b", common, common + "a", "AB", std::string("AB\0", 3), "ABC",
                              std::string("AB\0\x01", 4), "AB\xFF", "AB\x7F", common.substr(0, 8),
                              common.substr(0, 8) + "\x01", common + "\xFF\xFF", common.substr(0, 16) + "Q",
                              common.substr(0, 23), common.substr(0, 23) + std::string(1, '\0'),
                              common.substr(0, 22) + std::string(2, '\0'), common.substr(0, 23) + "\x01",
                              common + common + "a", common + common, common + std::string("\0b", 2),
                              common + "PPPPPPP" + std::string(1, '\0'), common + "PPPPPPPP" + "\x80"};
  for (const auto& [ascending, deferred] : {std::pair{true, false}, {false, false}, {true, true}, {false, true}}) {
    auto list = MakeList();
    list->SetAscending(ascending);
    list->SetDeferredOrder(deferred);
    std::set<std::string> model;
    for (int round = 0; round < 2; ++round) {
      for (const std::string& key : keys) {
        const std::string added = round == 0 ? key : key + "~";
        list->Add(Named(added));
        model.insert(added);
      }
    }
    EXPECT_EQ(KeysOf(*list), KeysInOrder(model, ascending));
    for (const std::string& key : model) {
      ASSERT_NE(list->GetByKey(key), nullptr) << key;
      EXPECT_EQ(static_cast<NamedItem*>(list->GetByKey(key))->Key, key);
    }
    EXPECT_EQ(list->GetByKey(common + "c"), nullptr);
    EXPECT_EQ(list->GetByKey(std::string("AB\0\0", 4)), nullptr);
  }
}

TEST_F(IndexListTest, ADeferringListFindsItsRecentAddsByKeyAndPlacesThemBeforeAReadByPosition) {
  for (const bool ascending : {true, false}) {
    auto list = MakeList();
    list->SetAscending(ascending);
    list->SetDeferredOrder(true);
    std::set<std::string> model;
    std::uint32_t seed = 777;
    for (int i = 0; i < 6000; ++i) {
      seed = seed * 1103515245u + 12345u;
      const std::string key = "K" + std::to_string((seed >> 8) % 4000);
      const bool fresh = model.insert(key).second;
      const AddResult result = list->Add(Named(key, i));
      ASSERT_EQ(result.inserted, fresh) << key;
      ASSERT_EQ(result.refused != nullptr, !fresh) << key;
      ASSERT_TRUE(list->KeyExists(key)) << key;
      ASSERT_EQ(static_cast<NamedItem*>(list->GetByKey(key))->Key, key);
      ASSERT_EQ(list->Count(), static_cast<std::int32_t>(model.size()));
      // A read by position places what came so far; the adds after it meet a sorted run.
      if (i == 2500) {
        ASSERT_EQ(KeysOf(*list), KeysInOrder(model, ascending));
      }
    }
    EXPECT_FALSE(list->KeyExists("K4000"));
    EXPECT_EQ(list->GetByKey("K4000"), nullptr);
    EXPECT_EQ(KeysOf(*list), KeysInOrder(model, ascending));
    const std::string last = *model.rbegin();
    EXPECT_EQ(list->IndexOfKey(last), ascending ? list->Count() - 1 : 0);
    // A removal while adds wait takes the right item out and keeps the rest.
    list->Add(Named("K4001"));
    RemoveResult removed = list->RemoveKey(last);
    ASSERT_TRUE(removed.item);
    EXPECT_EQ(static_cast<NamedItem*>(removed.item.get())->Key, last);
    model.erase(last);
    model.insert("K4001");
    EXPECT_EQ(KeysOf(*list), KeysInOrder(model, ascending));
  }
}

TEST_F(IndexListTest, DescendingListFindsEveryKey) {
  auto list = MakeList();
  list->SetAscending(false);
  for (const char* key : {"m", "a", "z", "q", "\xE9"}) list->Add(Named(key));
  EXPECT_EQ(KeysOf(*list), "\xE9,z,q,m,a,");
  struct Case {
    const char* key;
    bool found;
    std::int32_t index;
  };
  const Case cases[] = {{"\xE9", true, 0}, {"z", true, 1}, {"q", true, 2}, {"m", true, 3}, {"a", true, 4}, {"r", false, 2}, {"0", false, 5}, {"\xFF", false, 0}};
  for (const auto& c : cases) {
    std::int32_t index = -1;
    EXPECT_EQ(list->Find(c.key, index), c.found) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
  }
}

TEST_F(IndexListTest, UnsortedListsFindTheFirstEqualKeyAndDeleteChecksTheIndex) {
  auto list = MakeList(false);
  list->Add(Named("x", 1));
  list->Add(Named("y", 2));
  list->Add(Named("y", 3));
  EXPECT_EQ(list->IndexOfKey("y"), 1);
  EXPECT_EQ(list->IndexOfKey("none"), -1);
  EXPECT_THROW(list->Delete(3), std::out_of_range);
  EXPECT_EQ(list->DeleteKey("x"), 0);
  RemoveResult removed = list->RemoveKey("y");
  EXPECT_EQ(removed.index, 0);
  ASSERT_TRUE(removed.item);
  EXPECT_EQ(static_cast<NamedItem*>(removed.item.get())->Value, 2);
}

TEST_F(IndexListTest, KeyProviderAndOverridesAreRequired) {
  TIndexList plain("Plain", "TIndexList", nullptr, true);
  plain.Add(Named("first"));
  try {
    plain.IndexOfKey("first");
    FAIL();
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Key Provider not assigned in list Plain");
  }
  TMemoryStream stream;
  EXPECT_FALSE(plain.SaveToStream(stream, SectionPlace::Later));
  EXPECT_TRUE(S().DeleteDataFiles);
  EXPECT_NE(TraceText().find("TIndexList.SaveToStream - 2 Error saving information to stream. Error: "
                             "TIndexList.WriteItem should be overridden"),
            std::string::npos);
  EXPECT_EQ(Hex(stream.Bytes()), "00");
}

// Writes only items with an even value.
class SkippingList : public TIndexList {
 public:
  SkippingList() : TIndexList("Skipping", "TSkippingQ", nullptr, true) {}
  std::string GetKey(const TStreamable& item) const override { return static_cast<const NamedItem&>(item).Key; }
  bool WriteItem(TMemoryStream& stream, const TStreamable& item) override {
    const auto& named = static_cast<const NamedItem&>(item);
    if (named.Value % 2 != 0) return false;
    WriteProps(stream, named);
    return true;
  }
  std::unique_ptr<TStreamable> ReadItem(TMemoryStream& stream) override {
    auto item = std::make_unique<NamedItem>();
    ReadProps(stream, *item);
    return item;
  }
};

// Writes the records of the values below `failAt` and throws at the first one from it on.
class FailingList : public SkippingList {
 public:
  explicit FailingList(std::int32_t failAt) : failAt_(failAt) {}
  bool WriteItem(TMemoryStream& stream, const TStreamable& item) override {
    const auto& named = static_cast<const NamedItem&>(item);
    if (named.Value >= failAt_) throw StreamError("disk full");
    WriteProps(stream, named);
    return true;
  }

 private:
  std::int32_t failAt_;
};

// A record failing after others were written leaves the count 0 behind the bytes the stream
// held, whether the section is written at the stream's end or over bytes in its middle.
TEST_F(IndexListTest, ASaveFailingMidwayLeavesTheCountZeroAfterWhatCameBefore) {
  for (const bool middle : {false, true}) {
    S().DeleteDataFiles = false;
    FailingList list(3);
    for (int i = 0; i < 5; ++i) list.Add(Named(std::string(1, static_cast<char>('a' + i)), i));
    TMemoryStream stream;
    stream.Write(std::string_view("\x01\x02\x03"));
    if (middle) stream.SetPosition(1);
    EXPECT_FALSE(list.SaveToStream(stream, SectionPlace::Later));
    EXPECT_TRUE(S().DeleteDataFiles);
    EXPECT_EQ(Hex(stream.Bytes()), middle ? "01 00 03" : "01 02 03 00") << middle;
    EXPECT_EQ(stream.Position(), middle ? 2u : 4u);
  }
}

TEST_F(IndexListTest, CountIsTheNumberOfRecordsWrittenAndTheNextSectionStaysInStep) {
  SkippingList list;
  for (int i = 0; i < 5; ++i) list.Add(Named(std::string(1, static_cast<char>('a' + i)), i));
  auto after = MakeList();
  after->Add(Named("next"));
  TMemoryStream stream;
  list.SaveToStream(stream, SectionPlace::First);
  after->SaveToStream(stream, SectionPlace::Later);
  stream.SetPosition(0);
  SkippingList back;
  back.LoadFromStream(stream, true, SectionPlace::First);
  EXPECT_EQ(back.Count(), 3);
  auto afterBack = MakeList();
  afterBack->LoadFromStream(stream, true, SectionPlace::Later);
  EXPECT_TRUE(afterBack->KeyExists("next"));
}

// An item with extra data that refuses to be written while its value is negative.
class StrictItem : public NamedItem {
 public:
  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<StrictItem>(); }
  void WriteExtra(TMemoryStream& stream) const override {
    if (Value < 0) throw StreamError("negative value");
    WriteChar(stream, 'x');
  }
  void ReadExtra(TMemoryStream& stream) override { ReadChar(stream); }
};

// A long section is written in runs side by side: the same bytes as one walk over the list in
// its order, and a record failing in a later run leaves the count 0.
TEST_F(IndexListTest, ALongSectionIsTheRecordsInTheListsOrder) {
  TIndexList list("Strict", "TStrictQ", std::make_unique<StrictItem>(), true);
  list.SetKeyProvider([](const TStreamable& item) { return static_cast<const NamedItem&>(item).Key; });
  list.SetSorted(true);
  const std::int32_t count = kParallelRecords + 1001;
  for (std::int32_t i = 0; i < count; ++i) {
    auto item = std::make_unique<StrictItem>();
    const std::int32_t at = static_cast<std::int32_t>((static_cast<std::int64_t>(i) * 7919) % count);
    item->Key = "K" + std::to_string(100000 + at);
    item->Value = at;
    ASSERT_TRUE(list.Add(std::move(item)).inserted);
  }
  TMemoryStream expected;
  WriteVarInt(expected, count);
  for (std::int32_t i = 0; i < count; ++i) {
    WriteProps(expected, *list.At(i));
    list.At(i)->WriteExtra(expected);
  }
  TMemoryStream stream;
  ASSERT_TRUE(list.SaveToStream(stream, SectionPlace::Later));
  EXPECT_TRUE(stream.Bytes() == expected.Bytes());
  stream.SetPosition(0);
  TIndexList back("Strict", "TStrictQ", std::make_unique<StrictItem>(), true);
  back.LoadFromStream(stream, true, SectionPlace::Later);
  ASSERT_EQ(back.Count(), count);
  EXPECT_EQ(static_cast<const NamedItem*>(back.At(count - 1))->Key, "K" + std::to_string(100000 + count - 1));

  static_cast<NamedItem*>(list.At(count - 10))->Value = -1;
  TMemoryStream failed;
  EXPECT_FALSE(list.SaveToStream(failed, SectionPlace::Later));
  EXPECT_EQ(Hex(failed.Bytes()), "00");
  EXPECT_TRUE(S().DeleteDataFiles);
  EXPECT_NE(TraceText().find("TIndexList.SaveToStream - 1 Error saving information to stream. Error: negative value"),
            std::string::npos);
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A named item whose extra data is a flag byte that must be 0 or 1 (skipping does not check
// it). Whether the class skips its records is switched, so that the same bytes are read on
// several threads and one by one; the threads that read records are noted.
class FlaggedItem : public NamedItem {
 public:
  static inline bool canSkip = false;
  static inline std::mutex readersLock;
  static inline std::set<std::thread::id> readers;
  char Flag = 0;
  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<FlaggedItem>(); }
  std::string_view ClassName() const override { return "FlaggedItem"; }
  void WriteExtra(TMemoryStream& stream) const override { WriteChar(stream, Flag); }
  void ReadExtra(TMemoryStream& stream) override {
    Flag = ReadChar(stream);
    if (Flag != 0 && Flag != 1) throw StreamError("bad flag");
    std::lock_guard lock(readersLock);
    readers.insert(std::this_thread::get_id());
  }
  bool SkipExtra(TMemoryStream& stream) const override {
    if (!canSkip) return false;
    stream.ReadView(1);
    return true;
  }
};

// A long section of a class that skips its records is read on several threads into what a
// read one by one gives: the same items in the same order, found by key, and a bad record
// (one that skips, or one that does not) fails the load with the same trace, keeping the
// records before it.
TEST_F(IndexListTest, ALongSectionReadOnSeveralThreadsIsWhatAReadOneByOneGives) {
  const std::int32_t count = kParallelRecords + 999;
  TMemoryStream saved;
  WriteVarInt(saved, count);
  std::vector<std::size_t> starts;
  for (std::int32_t i = 0; i < count; ++i) {
    // Out of key order, as a file of an older build may be.
    const std::int32_t at = static_cast<std::int32_t>((static_cast<std::int64_t>(i) * 7919) % count);
    FlaggedItem item;
    item.Key = "K" + std::to_string(100000 + at);
    item.Value = at;
    item.Flag = static_cast<char>(at % 2);
    starts.push_back(saved.Position());
    WriteProps(saved, item);
    item.WriteExtra(saved);
  }
  const std::string good = saved.Bytes();
  std::string badFlag = good;
  badFlag[starts[static_cast<std::size_t>(count - 10)] - 1] = 7;  // the flag of the record before
  const std::string cut = good.substr(0, starts[static_cast<std::size_t>(count - 5)] + 3);

  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // empty: the load succeeds
  };
  const Case cases[] = {
      {"whole", good, ""},
      {"bad flag", badFlag, "TIndexList.LoadFromStream - unable to Item.ReadExtra FlaggedItem 11. Error: bad flag"},
      {"cut", cut, "TIndexList.LoadFromStream - unable to ReadProps FlaggedItem 5. Error: Unexpected end of stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string keys[2];
    for (const bool parallel : {false, true}) {
      FlaggedItem::canSkip = parallel;
      FlaggedItem::readers.clear();
      TIndexList list("Flagged", "TFlaggedQ", std::make_unique<FlaggedItem>(), true);
      list.SetKeyProvider([](const TStreamable& item) { return static_cast<const NamedItem&>(item).Key; });
      list.SetSorted(true);
      TMemoryStream stream(c.bytes);
      std::string error;
      try {
        list.LoadFromStream(stream, true, SectionPlace::Later);
      } catch (const StreamError& failure) {
        error = failure.what();
      }
      EXPECT_EQ(error, c.error);
      // Traced once by each read.
      if (!c.error.empty()) {
        EXPECT_EQ(Occurrences(TraceText(), c.error), parallel ? 2u : 1u);
      }
      if (parallel && std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(FlaggedItem::readers.size(), 1u);
      }
      keys[parallel ? 1 : 0] = KeysOf(list);
      for (const std::int32_t at : {0, count / 2, count - 1}) {
        const auto* found = static_cast<const FlaggedItem*>(list.GetByKey("K" + std::to_string(100000 + at)));
        if (c.error.empty()) {
          ASSERT_NE(found, nullptr);
          EXPECT_EQ(found->Value, at);
          EXPECT_EQ(found->Flag, at % 2);
        }
      }
    }
    EXPECT_EQ(keys[0].size(), keys[1].size());
    EXPECT_TRUE(keys[0] == keys[1]);
  }
  FlaggedItem::canSkip = false;
}

TEST_F(IndexListTest, SaveToFileWritesTheHeaderAndTheFirstSection) {
  auto list = MakeList();
  list->Add(Named("a"));
  const std::string name = folder_.file("logon.dat");
  ASSERT_TRUE(list->SaveToFile(name));
  const std::string bytes = testing::ReadWholeFile(name);
  const std::string header = DataFileHeaderText();
  ASSERT_EQ(bytes.substr(0, header.size()), header);
  EXPECT_EQ(header.rfind("Vestrel Compatible Dat File VER:", 0), 0u);
  EXPECT_EQ(Hex(bytes.substr(header.size())), "9D E9 D2 A5 0B 01 01 61 00");
}

}  // namespace
}  // namespace razadur
