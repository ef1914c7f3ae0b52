#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/number_text.h"
#include "link/host_message.h"
#include "link/tag_value_fields.h"

namespace razadur {
namespace {

// Builds wire text from fields written "Tag=Value", each followed by 0x01.
std::string Wire(const std::vector<std::string>& fields) {
  std::string text;
  for (const auto& field : fields) text += field + '\x01';
  return text;
}

struct Expect {
  std::string tag;
  int index;
  std::string value;
};

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<Expect> expected;
  std::vector<std::string> absent;
};

TEST(TagValueParse, TableOfMessages) {
  const std::vector<ParseCase> cases = {
      {"mixed message",
       Wire({"Msg=3601", "OID=A1", "Txt", "Pr="}) + "Ref=  x   ",
       {{"Msg", 0, "3601"}, {"OID", 0, "A1"}},
       {"Txt", "Pr", "Ref"}},
      {"value holding '='", Wire({"Lnk=a=b"}), {{"Lnk", 0, "a=b"}}, {}},
      {"repeated tag outside a group",
       Wire({"OID=1", "OID=2"}),
       {{"OID", 0, "1"}, {"OID", 1, "2"}},
       {}},
      {"two occurrences, the first lacking Y",
       Wire({"<SG=5", "X=1", "EG>=5", "<SG=5", "X=2", "Y=3", "EG>=5"}),
       {{"X", 0, "1"}, {"X", 1, "2"}, {"Y", 0, ""}, {"Y", 1, "3"}},
       {"<SG", "EG>"}},
      {"field after an end marker joins the last occurrence",
       Wire({"<SG=1", "A=1", "EG>=1", "<SG=1", "A=2", "EG>=1", "Z=9"}),
       {{"Z", 0, ""}, {"Z", 1, "9"}},
       {}},
      {"bad group number ends the parse, earlier fields stay",
       Wire({"Msg=3601", "OID=7", "<SG=x1", "Q=5"}),
       {{"Msg", 0, "3601"}, {"OID", 0, "7"}},
       {"Q"}},
      {"lookup ignores case", Wire({"OID=A1"}), {{"oid", 0, "A1"}}, {}},
      {"blanks and control bytes around a value are dropped",
       Wire({"Ref= \x02 v w \x03 "}),
       {{"Ref", 0, "v w"}},
       {}},
      {"tags of sixteen bytes and more, with and without '='",
       Wire({"ABCDEFGHIJKLMNOPQRS=1", "NoSignInThisLongField", "LongerTagThanSixteen=x=y", "A=2"}),
       {{"abcdefghijklmnopqrs", 0, "1"}, {"LongerTagThanSixteen", 0, "x=y"}, {"A", 0, "2"}},
       {"NoSignInThisLongField"}},
      {"bytes that a key joins stay apart",
       Wire({"T1=7", "T\x11=8", "A@=1", "A`=2"}),
       {{"t1", 0, "7"}, {"t\x11", 0, "8"}, {"a@", 0, "1"}, {"a`", 0, "2"}},
       {"T\x31\x11"}},
      {"case is folded for letters only",
       Wire({"a{=1", "A[=2", "\xE1x=3", "\xC1X=4", "_=5", "\x7F=6"}),
       {{"A{", 0, "1"}, {"a[", 0, "2"}, {"\xE1X", 0, "3"}, {"\xC1x", 0, "4"}, {"_", 0, "5"}, {"\x7F", 0, "6"}},
       {"A{=", "\xC1x="}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFieldsList list;
    list.SetFields(c.text);
    for (const auto& e : c.expected) {
      EXPECT_EQ(list.GetFieldValue(e.tag, e.index), e.value) << e.tag << "[" << e.index << "]";
    }
    for (const auto& tag : c.absent) EXPECT_EQ(list.FieldCount(tag), 0) << tag;
  }
}

// The fault: once an occurrence lacked a field, the field's later values moved up into the
// wrong occurrence. A later occurrence keeps its place after a gap.
TEST(TagValueParse, LaterOccurrenceKeepsItsPlaceAfterAGap) {
  TFieldsList list;
  list.SetFields(Wire({"<SG=2", "P=1", "Q=a", "EG>=2", "<SG=2", "P=2", "EG>=2", "<SG=2", "P=3",
                       "Q=c", "EG>=2"}));
  EXPECT_EQ(list.FieldCount("Q"), 3);
  EXPECT_EQ(list.GetFieldValue("Q", 0), "a");
  EXPECT_EQ(list.GetFieldValue("Q", 1), "");
  EXPECT_EQ(list.GetFieldValue("Q", 2), "c");
}

TEST(TagValueParse, ReadsOnlyTheGivenLengthAndStopsAtNul) {
  const std::string bytes = Wire({"Msg=3601", "OID=A1"}) + "Pr=5\x01";
  TFieldsList list;
  list.SetFieldsFromBuffer(bytes.data(), Wire({"Msg=3601", "OID=A1"}).size());
  EXPECT_EQ(list.GetFieldValue("OID", 0), "A1");
  EXPECT_EQ(list.FieldCount("Pr"), 0);

  const std::string withNul = Wire({"Msg=3601"}) + std::string("\0", 1) + Wire({"OID=A1"});
  list.SetFieldsFromBuffer(withNul.data(), withNul.size());
  EXPECT_EQ(list.GetFieldValue("Msg", 0), "3601");
  EXPECT_EQ(list.FieldCount("OID"), 0);

  // A zero length reads nothing at all, whatever follows in memory.
  const char unterminated[] = {'M', 's', 'g', '=', '1', '\x01'};
  list.SetFieldsFromBuffer(unterminated, 0);
  EXPECT_EQ(list.Count(), 0u);
  list.SetFieldsFromBuffer(nullptr, 10);
  EXPECT_EQ(list.Count(), 0u);
}

TEST(TagValueParse, IndexOutsideTheValuesGivesEmpty) {
  TFieldsList list;
  list.SetFields(Wire({"OID=1"}));
  EXPECT_EQ(list.GetFieldValue("OID", -1), "");
  EXPECT_EQ(list.GetFieldValue("OID", 1), "");
  EXPECT_EQ(list.GetFieldValue("OID", 300), "");
  EXPECT_EQ(list.FieldCountAt(0), 1);
  EXPECT_EQ(list.FieldCountAt(1), 0);
  EXPECT_EQ(list.FieldCountAt(-1), 0);
}

// A forged occurrence number far past what can be read stores nothing for it.
TEST(TagValueParse, OccurrencesPastTheReadableRangeAreNotPadded) {
  std::vector<std::string> fields;
  for (int i = 0; i < 300; ++i) fields.push_back("<SG=1");
  fields.push_back("Z=9");
  TFieldsList list;
  list.SetFields(Wire(fields));
  EXPECT_EQ(list.FieldCount("Z"), 0);
}

// Tags are found through their first three bytes and length; longer tags that share those
// are told apart by their whole text, case aside.
TEST(TagValueParse, LongTagsSharingTheirFirstBytesStayApart) {
  TFieldsList list;
  list.SetFields(Wire({"DBID=1", "DBIX=2", "dbid=3", "DBI=4", "DB=5", "DBIDX=6"}));
  EXPECT_EQ(list.Count(), 5u);
  EXPECT_EQ(list.GetFieldValue("DbId", 0), "1");
  EXPECT_EQ(list.GetFieldValue("DBID", 1), "3");
  EXPECT_EQ(list.GetFieldValue("DBIX", 0), "2");
  EXPECT_EQ(list.GetFieldValue("dbi", 0), "4");
  EXPECT_EQ(list.GetFieldValue("DB", 0), "5");
  EXPECT_EQ(list.GetFieldValue("DBIDX", 0), "6");
  EXPECT_EQ(list.FieldCount("DBIY"), 0);
  EXPECT_EQ(list.At(0).Tag, "DBID");
  EXPECT_EQ(list.At(5).Tag, "");
}

// A message far larger than the list keeps in place, with many tags and many occurrences,
// reads back whole; so does a list moved elsewhere and one that parses its own value again.
TEST(TagValueParse, LargeMessagesAndMovedListsReadBackWhole) {
  std::vector<std::string> fields;
  for (int i = 0; i < 400; ++i) fields.push_back("T" + std::to_string(i) + "=v" + std::to_string(i));
  for (int k = 1; k <= 50; ++k) {
    fields.push_back("<SG=3");
    fields.push_back("LgC=c" + std::to_string(k));
    fields.push_back("EG>=3");
  }
  std::string text = Wire(fields);
  TFieldsList list;
  list.SetFields(text);
  text.assign(text.size(), 'x');
  TFieldsList moved(std::move(list));
  EXPECT_EQ(moved.Count(), 401u);
  EXPECT_EQ(moved.GetFieldValue("T0", 0), "v0");
  EXPECT_EQ(moved.GetFieldValue("t399", 0), "v399");
  EXPECT_EQ(moved.FieldCount("LgC"), 50);
  EXPECT_EQ(moved.GetFieldValue("LgC", 49), "c50");

  TFieldsList small;
  small.SetFields(Wire({"Msg=3601"}));
  // A received list keeps the separators inside a value it is given.
  small.AddField("Txt",
                 "a=7\x01"
                 "b=8\x01",
                 false, -1, -1);
  list = std::move(small);
  EXPECT_EQ(list.GetFieldValue("Msg", 0), "3601");
  list.SetFields(list.FieldView("Txt", 0));
  EXPECT_EQ(list.FieldCount("Msg"), 0);
  EXPECT_EQ(list.FieldCount("Txt"), 0);
  EXPECT_EQ(list.GetFieldValue("a", 0), "7");
  EXPECT_EQ(list.FieldCount("b"), 0);
  list.SetFields(Wire({"Pr=1"}));
  list.AddField("Cp", list.FieldView("Pr", 0), false, -1, -1);
  EXPECT_EQ(list.GetFieldValue("Cp", 0), "1");
}

// Fields so short that a block of the scan holds many of them, the message's first and last
// bytes, and fields across the blocks' edges.
TEST(TagValueParse, ShortFieldsCrowdedIntoEachBlock) {
  std::vector<std::string> fields;
  for (int i = 0; i < 120; ++i) fields.push_back((i % 7 == 0 ? "=" : "t" + std::to_string(i) + "=") + std::to_string(i));
  TFieldsList list;
  list.SetFields(Wire(fields));
  for (int i = 0; i < 120; ++i) {
    if (i % 7 != 0) {
      EXPECT_EQ(list.GetFieldValue("T" + std::to_string(i), 0), std::to_string(i)) << i;
    }
  }
  // The empty tag's values, in order.
  EXPECT_EQ(list.FieldCount(""), 18);
  EXPECT_EQ(list.GetFieldValue("", 17), "119");
  EXPECT_EQ(list.Count(), 120u - 18u + 1u);
}

// The parse as plainly written: each field split off at its separator and its first '=',
// markers counted, values cleaned and trimmed, tags compared with letters folded.
struct ModelEntry {
  std::string tag;
  // Padded elements are empty.
  std::vector<std::string> values;
};

bool ModelSameTag(std::string_view a, std::string_view b) {
  const auto fold = [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::vector<ModelEntry> ModelParse(std::string_view text, bool cleans) {
  text = text.substr(0, text.find('\0'));
  std::vector<ModelEntry> entries;
  int group = 0;
  int occurrence = 0;
  for (std::size_t start = 0, end = text.find('\x01'); end != std::string_view::npos;
       start = end + 1, end = text.find('\x01', start)) {
    const std::string_view field = text.substr(start, end - start);
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view tag = field.substr(0, equals);
    std::string value(field.substr(equals + 1));
    if (tag == "<SG") {
      const auto number = TextToInt(value);
      if (!number) break;
      occurrence = *number == group ? occurrence + 1 : 1;
      group = *number;
      continue;
    }
    if (tag == "EG>") continue;
    if (cleans) std::erase_if(value, [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; });
    value = std::string(TrimView(value));
    if (value.empty() || occurrence > 256) continue;
    const std::size_t wanted = occurrence > 1 ? static_cast<std::size_t>(occurrence) : 1;
    const auto held = std::find_if(entries.begin(), entries.end(), [&](const ModelEntry& e) { return ModelSameTag(e.tag, tag); });
    if (held == entries.end()) {
      entries.push_back({std::string(tag), std::vector<std::string>(wanted - 1)});
      entries.back().values.push_back(value);
    } else {
      held->values.resize(std::max(held->values.size(), wanted - 1));
      held->values.push_back(value);
    }
  }
  return entries;
}

// Random messages of tags that share keys, differ in case or come back, among many distinct
// ones (so that the list passes the sizes at which it finds its tags another way), with
// markers, values to trim or clean and fields without '=', read back as the model reads them.
TEST(TagValueParse, RandomMessagesReadAsThePlainModelReadsThem) {
  std::mt19937 random(29);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::vector<std::string> shared = {"A", "a", "T1", "t\x11", "Pr1", "PR1", "pr1", "Pr", "P", "A@", "A`",
                                           "", "ABCDEFGHIJKLMNOP", "abcdefghijklmnopq", "Seq", "SEQ", "Q"};
  const std::vector<std::string> values = {"1", "x y", " pad ", "a=b", "\x02v\x7f", "v\x7f w", "", " ", "\x7f",
                                           "a value longer than one block of the scan reads, to cross its edge"};
  for (int round = 0; round < 600; ++round) {
    const std::size_t fields = pick(round % 10 == 0 ? 400 : 60);
    std::string text;
    for (std::size_t f = 0; f < fields; ++f) {
      const std::size_t kind = pick(20);
      if (kind == 0) {
        text += "<SG=" + std::to_string(1 + pick(2));
      } else if (kind == 1) {
        text += "EG>=1";
      } else if (kind == 2) {
        text += shared[pick(shared.size())];
      } else {
        const std::string tag = kind < 9 ? shared[pick(shared.size())] : "T" + std::to_string(pick(300));
        text += tag + "=" + values[pick(values.size())];
      }
      text += '\x01';
    }
    if (round % 50 == 7) text += "<SG=x";
    if (round % 8 == 3) text += std::string("Z=1\x01\0Y=2\x01", 10);
    for (const bool cleans : {false, true}) {
      SCOPED_TRACE(testing::Message() << "round " << round << (cleans ? " outgoing" : " received"));
      TFieldsSendList outgoing;
      TFieldsList received;
      TFieldsList& list = cleans ? outgoing : received;
      list.SetFieldsFromBuffer(text.data(), text.size());
      const auto model = ModelParse(text, cleans);
      ASSERT_EQ(list.Count(), model.size());
      for (std::size_t i = 0; i < model.size(); ++i) {
        const auto& entry = model[i];
        ASSERT_EQ(list.At(i).Tag, entry.tag) << i;
        EXPECT_EQ(list.At(i).GroupNo, -1);
        ASSERT_EQ(list.FieldCountAt(static_cast<int>(i)), static_cast<int>(entry.values.size())) << entry.tag;
        std::string folded = entry.tag;
        for (char& ch : folded) ch = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
        for (std::size_t k = 0; k <= entry.values.size(); ++k) {
          const std::string expected = k < entry.values.size() ? entry.values[k] : "";
          EXPECT_EQ(list.ValueAt(i, k), expected) << entry.tag << "[" << k << "]";
          EXPECT_EQ(list.FieldView(folded, static_cast<int>(k)), expected) << folded << "[" << k << "]";
        }
      }
      for (const std::string& tag : {std::string("Absent"), std::string("T300"), std::string("<SG")}) {
        EXPECT_EQ(list.FieldCount(tag), 0) << tag;
      }
    }
  }
}

// The list that passes 64 entries builds its hash table on an entry that takes the general
// path (a value to trim); a new tag after it in the same block of the scan must still be found
// there, so that the tag's second value joins its entry.
TEST(TagValueParse, TagsAddedAfterTheTableIsBuiltAreFoundInIt) {
  for (std::size_t pad = 1; pad <= 64; ++pad) {
    std::vector<std::string> fields = {"Z=" + std::string(pad, 'z')};
    for (int i = 0; i < 63; ++i) fields.push_back("T" + std::to_string(i) + "=1");
    fields.insert(fields.end(), {"U0= x", "U1=1", "U1=2"});
    TFieldsList list;
    list.SetFields(Wire(fields));
    ASSERT_EQ(list.Count(), 66u) << pad;
    EXPECT_EQ(list.FieldCount("U1"), 2) << pad;
    EXPECT_EQ(list.GetFieldValue("U1", 1), "2") << pad;
  }
}

class SendMessageForTest : public TSendHostMessage {};

std::string Payload(TSendHostMessage& message) {
  TFrameBuffer frame;
  EXPECT_TRUE(message.FillBuffer(frame));
  EXPECT_GE(frame.size(), 2u);
  const std::size_t length =
      (static_cast<unsigned char>(frame[0]) << 8) | static_cast<unsigned char>(frame[1]);
  EXPECT_EQ(length, frame.size() - 2);
  EXPECT_EQ(message.MsgLength, length);
  return frame.substr(2);
}

TEST(TagValueBuild, GroupIsWrittenOncePerOccurrenceWithPaddedFields) {
  SendMessageForTest message;
  message.Fields.AddField("Msg", "3310", false, -1, -1);
  message.Fields.AddField("OID", "77", false, -1, -1);
  message.Fields.AddField("LgC", "A", false, 1, 1);
  message.Fields.AddField("LgC", "B", false, 1, 2);
  message.Fields.AddField("LgP", "9", false, 1, 2);
  EXPECT_EQ(Payload(message), Wire({"Msg=3310", "OID=77", "<SG=1", "LgC=A", "LgP=", "EG>=1",
                                    "<SG=1", "LgC=B", "LgP=9", "EG>=1"}));
}

// The fault: a field added after a group was never written. It is written with the plain
// fields, ahead of the groups, so the receiver does not take it into the last occurrence.
TEST(TagValueBuild, FieldAddedAfterAGroupIsWrittenAheadOfIt) {
  SendMessageForTest message;
  message.Fields.AddField("Msg", "3310", false, -1, -1);
  message.Fields.AddField("OID", "77", false, -1, -1);
  message.Fields.AddField("LgC", "A", false, 1, 1);
  message.Fields.AddField("LgC", "B", false, 1, 2);
  message.Fields.AddField("Ref", "r1", false, -1, -1);
  const std::string text = Payload(message);
  EXPECT_EQ(text, Wire({"Msg=3310", "OID=77", "Ref=r1", "<SG=1", "LgC=A", "EG>=1", "<SG=1",
                        "LgC=B", "EG>=1"}));
  TFieldsList parsed;
  parsed.SetFields(text);
  EXPECT_EQ(parsed.GetFieldValue("Ref", 0), "r1");
}

TEST(TagValueBuild, SingleOccurrenceTravelsWithoutMarkers) {
  SendMessageForTest message;
  message.Fields.AddField("Msg", "3310", false, -1, -1);
  message.GroupFields.AddField("LgC", "A", false, 4, 1);
  EXPECT_EQ(Payload(message), Wire({"Msg=3310", "LgC=A"}));
}

// The fault: a caller's text with a 0x01 inside became forged fields.
TEST(TagValueBuild, ControlBytesInsideAValueCannotForgeFields) {
  SendMessageForTest message;
  message.Fields.AddField("Msg", "3306", false, -1, -1);
  message.Fields.AddField("Usr", "bob\x01Pwd=x\x02\x7F", false, -1, -1);
  const std::string text = Payload(message);
  EXPECT_EQ(text, Wire({"Msg=3306", "Usr=bobPwd=x"}));
  TFieldsList parsed;
  parsed.SetFields(text);
  EXPECT_EQ(parsed.FieldCount("Pwd"), 0);
}

// The fault: the value was trimmed before its control bytes were removed, so a blank in front
// of a DEL was sent and then lost on reading.
TEST(TagValueBuild, ControlBytesAreRemovedBeforeTheTrimSoAValueReadsBackAsSent) {
  struct Case {
    std::string value;
    std::string sent;  // empty: the field is not sent
  };
  const Case cases[] = {
      {"A \x7f", "A"},
      {"\x7f A", "A"},
      {" \x02\x7f B \x01 ", "B"},
      {"A\x7f \x7f", "A"},
      {"x \x02 y", "x  y"},
      {"\x7f", ""},
      {" \x7f ", ""},
      {"\x1f\x7f\x01", ""},
      {"plain", "plain"},
      // Long values are checked eight bytes at a time: a control byte in any place of a word.
      {"abcdefgh\x7fijklmnop", "abcdefghijklmnop"},
      {"abcdefghijklmno\x1fp", "abcdefghijklmnop"},
      {"a\x01"
       "bcdefghijklmnopq",
       "abcdefghijklmnopq"},
      {"abcdefg\x80\xffhijkl", "abcdefg\x80\xffhijkl"},
      // Short values are read as overlapping words or byte by byte.
      {"a\x7f"
       "b",
       "ab"},
      {"ab\x7f"
       "c",
       "abc"},
      {"abcde\x7f"
       "f",
       "abcdef"},
      {"abcd\x1f"
       "efg",
       "abcdefg"},
  };
  for (const Case& c : cases) {
    SendMessageForTest message;
    message.Fields.AddField("Msg", "3306", false, -1, -1);
    message.Fields.AddField("Txt", c.value, false, -1, -1);
    const std::string text = Payload(message);
    EXPECT_EQ(text, c.sent.empty() ? Wire({"Msg=3306"}) : Wire({"Msg=3306", "Txt=" + c.sent}));
    TFieldsList parsed;
    parsed.SetFields(text);
    EXPECT_EQ(parsed.GetFieldValue("Txt", 0), message.Fields.GetFieldValue("Txt", 0));
  }
}

// Plain fields go out as the list stores them; once a cleaned value no longer follows its tag
// there, or a second list joins, the fields are written one by one, to the same effect.
TEST(TagValueBuild, StoredAndWrittenTextsAgree) {
  SendMessageForTest plain;
  plain.Fields.AddField("Msg", "3306", false, -1, -1);
  plain.Fields.AddField("OID", " 12 ", false, 3, -1);
  plain.GroupFields.AddField("LgC", "A", false, 1, 1);
  EXPECT_EQ(Payload(plain), Wire({"Msg=3306", "OID=12", "LgC=A"}));

  SendMessageForTest cleaned;
  cleaned.Fields.AddField("A", "1", false, -1, -1);
  cleaned.Fields.AddField("B",
                          "\x7f"
                          " x",
                          false, -1, -1);
  cleaned.Fields.AddField("C", "3", false, -1, -1);
  cleaned.GroupFields.AddField("D", "4", false, -1, -1);
  EXPECT_EQ(Payload(cleaned), Wire({"A=1", "B=x", "C=3", "D=4"}));
  EXPECT_EQ(cleaned.MessageText(), Wire({"A=1", "B=x", "C=3", "D=4"}));
}

TEST(TagValueBuild, ReplaceOverwritesTheFirstValue) {
  SendMessageForTest message;
  message.Fields.AddField("Msg", "3301", false, -1, -1);
  message.Fields.AddField("Pr1", "1", false, -1, -1);
  message.Fields.AddField("Pr1", "2", true, -1, -1);
  message.Fields.AddField("Pr2", "  ", false, -1, -1);
  EXPECT_EQ(Payload(message), Wire({"Msg=3301", "Pr1=2"}));
}

// Replacing a tag whose first element is padding fills that element and keeps the rest.
TEST(TagValueBuild, ReplaceOfAPaddedFirstElementKeepsTheLaterOnes) {
  SendMessageForTest message;
  message.Fields.AddField("Msg", "3310", false, -1, -1);
  message.Fields.AddField("LgC", "B", false, 1, 2);
  message.Fields.AddField("LgC", "A", true, 1, 1);
  EXPECT_EQ(message.Fields.FieldCount("LgC"), 2);
  EXPECT_EQ(message.Fields.GetFieldValue("LgC", 0), "A");
  EXPECT_EQ(message.Fields.GetFieldValue("LgC", 1), "B");
  EXPECT_EQ(Payload(message), Wire({"Msg=3310", "<SG=1", "LgC=A", "EG>=1", "<SG=1", "LgC=B", "EG>=1"}));
}

// The fault: nothing guarded the 16-bit length. A message too long for a frame is refused
// whole; one that just fits is framed with its true length.
TEST(TagValueBuild, MessageLongerThanAFrameIsRefused) {
  SendMessageForTest fits;
  fits.Fields.AddField("Msg", "3301", false, -1, -1);
  const std::size_t overhead = Wire({"Msg=3301", "Txt="}).size();
  fits.Fields.AddField("Txt", std::string(kMaxFramePayload - overhead, 'a'), false, -1, -1);
  EXPECT_EQ(Payload(fits).size(), kMaxFramePayload);

  SendMessageForTest tooLong;
  tooLong.Fields.AddField("Msg", "3301", false, -1, -1);
  tooLong.Fields.AddField("Txt", std::string(kMaxFramePayload, 'a'), false, -1, -1);
  TFrameBuffer frame = "kept";
  EXPECT_FALSE(tooLong.FillBuffer(frame));
  EXPECT_EQ(frame, "kept");
}

TEST(TagValueBuild, BuildThenParseGivesBackTheValues) {
  SendMessageForTest message;
  message.Fields.AddField("Msg", "3310", false, -1, -1);
  message.Fields.AddField("OID", "12345", false, -1, -1);
  message.Fields.AddField("Pr1", "101.25", false, -1, -1);
  message.Fields.AddField("Txt", "a=b c", false, -1, -1);
  for (int leg = 1; leg <= 3; ++leg) {
    message.GroupFields.AddField("LgC", "C" + std::to_string(leg), false, 2, leg);
    if (leg != 2) message.GroupFields.AddField("LgL", std::to_string(leg * 10), false, 2, leg);
  }
  TFieldsList parsed;
  parsed.SetFields(Payload(message));
  EXPECT_EQ(parsed.GetFieldValue("Msg", 0), "3310");
  EXPECT_EQ(parsed.GetFieldValue("OID", 0), "12345");
  EXPECT_EQ(parsed.GetFieldValue("Pr1", 0), "101.25");
  EXPECT_EQ(parsed.GetFieldValue("Txt", 0), "a=b c");
  EXPECT_EQ(parsed.FieldCount("LgC"), 3);
  EXPECT_EQ(parsed.GetFieldValue("LgC", 2), "C3");
  // Leg 2 lacks LgL: the padding travels as an empty value, which the parser leaves out and
  // then pads again, so leg 3 keeps its value.
  EXPECT_EQ(parsed.GetFieldValue("LgL", 0), "10");
  EXPECT_EQ(parsed.GetFieldValue("LgL", 1), "");
  EXPECT_EQ(parsed.GetFieldValue("LgL", 2), "30");
}

}  // namespace
}  // namespace razadur
