// UUID groups and the splitting of UUID lists: one group per UUID holding each member once,
// members that are freed leaving their groups, and a list that goes before its members.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/fill.h"
#include "model/uuid_messages.h"
#include "model/uuid_objects.h"

namespace razadur::testing {
namespace {

std::unique_ptr<TFill> Member(const std::string& uuid) {
  auto fill = std::make_unique<TFill>();
  fill->SetUUID(uuid);
  return fill;
}

TEST(NORQToken, TakesTokensWhileTheSeparatorOccursAndLeavesTheLastInTheRest) {
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
    std::string rest;
  };
  const std::vector<Case> cases = {
      {"{A}", {}, "{A}"},
      {"{A},{B},{C}", {"{A}", "{B}"}, "{C}"},
      {"{A},", {"{A}"}, ""},
      {",{A}", {""}, "{A}"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TNORQToken token(c.text, ",");
    std::vector<std::string> tokens;
    while (token.HasSeparator()) tokens.push_back(token.NextToken());
    EXPECT_EQ(tokens, c.tokens);
    EXPECT_EQ(token.Rest(), c.rest);
    // Without a separator the whole rest comes back and stays.
    EXPECT_EQ(token.NextToken(), c.rest);
    EXPECT_EQ(token.Rest(), c.rest);
  }
}

TEST(UUIDObjectList, ItemsOfOneUUIDShareOneGroupAndEachJoinsOnce) {
  TUUIDObjectList groups;
  auto first = Member("{G}");
  auto second = Member("{G}");
  auto other = Member("{H}");
  EXPECT_TRUE(groups.Add(*first));
  EXPECT_TRUE(groups.Add(*second));
  EXPECT_TRUE(groups.Add(*first));
  groups.Register(*other);
  groups.Register(*other);
  ASSERT_EQ(groups.Count(), 2);
  const TUUIDObject* group = groups.FindByUUID("{G}");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->UUID, "{G}");
  EXPECT_EQ(group->OwnersSnapshot(), (std::vector<TUUIDStreamable*>{first.get(), second.get()}));
  EXPECT_EQ(other->BelongsToSnapshot(), std::vector<std::string>{"{H}"});
  EXPECT_EQ(groups.FindByUUID("{h}"), nullptr);

  TFill nameless;
  EXPECT_FALSE(groups.Add(nameless));
  EXPECT_EQ(groups.Count(), 2);
}

TEST(UUIDObjectList, FreedMembersLeaveAndTheLastOneTakesTheGroupAlong) {
  TUUIDObjectList groups;
  auto first = Member("{G}");
  auto second = Member("{G}");
  groups.Add(*first);
  groups.Add(*second);
  first.reset();
  ASSERT_NE(groups.FindByUUID("{G}"), nullptr);
  EXPECT_EQ(groups.FindByUUID("{G}")->OwnersSnapshot(), std::vector<TUUIDStreamable*>{second.get()});
  second.reset();
  EXPECT_EQ(groups.FindByUUID("{G}"), nullptr);
  EXPECT_EQ(groups.Count(), 0);
}

// Membership follows the member, not its UUID text: a member given another UUID after it
// joined still leaves the first group when it is freed.
TEST(UUIDObjectList, AMemberWhoseUUIDChangedLeavesEveryGroupItJoined) {
  TUUIDObjectList groups;
  auto member = Member("{G}");
  auto other = Member("{G}");
  groups.Add(*member);
  member->UUID = "{H}";
  groups.Add(*member);
  ASSERT_EQ(groups.Count(), 2);
  EXPECT_EQ(groups.FindByUUID("{H}")->OwnersSnapshot(), std::vector<TUUIDStreamable*>{member.get()});
  groups.Add(*other);
  member.reset();
  EXPECT_EQ(groups.FindByUUID("{H}"), nullptr);
  ASSERT_NE(groups.FindByUUID("{G}"), nullptr);
  EXPECT_EQ(groups.FindByUUID("{G}")->OwnersSnapshot(), std::vector<TUUIDStreamable*>{other.get()});
  other.reset();
  EXPECT_EQ(groups.Count(), 0);
}

TEST(UUIDObjectList, GroupWalkedWhileItEmptiesGoesWhenTheWalkEnds) {
  TUUIDObjectList groups;
  auto member = Member("{G}");
  groups.Add(*member);
  {
    TUUIDObjectList::Walk walk(groups, *groups.FindByUUID("{G}"));
    member.reset();
    EXPECT_NE(groups.FindByUUID("{G}"), nullptr);
  }
  EXPECT_EQ(groups.FindByUUID("{G}"), nullptr);
  // A list cleared during a walk has freed the group: the walk's end leaves it alone.
  auto walked = Member("{W}");
  groups.Add(*walked);
  {
    TUUIDObjectList::Walk walk(groups, *groups.FindByUUID("{W}"));
    groups.Clear();
  }
  EXPECT_EQ(groups.Count(), 0);
}

TEST(UUIDObjectList, MembersOutliveAClearedOrFreedList) {
  auto kept = Member("{G}");
  auto other = Member("{H}");
  {
    TUUIDObjectList groups;
    groups.Add(*kept);
    groups.Clear();
    EXPECT_EQ(kept->Groups(), nullptr);
    groups.Add(*other);
  }
  EXPECT_EQ(other->Groups(), nullptr);
  // Freeing them touches no list.
  kept.reset();
  other.reset();
}

}  // namespace
}  // namespace razadur::testing
