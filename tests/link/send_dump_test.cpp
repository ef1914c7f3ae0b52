/*
 * Pins the exact text of two dumps of a frame: SendDumpLine gives one line in which control bytes,
 * '{' and '~' show as '?' and user and password fields vanish, while LogonDumpLines gives a list
 * of lines that end in '|', the last filled up with dots.
 */
#include "link/send_dump.h"

#include <gtest/gtest.h>

#include <string>

namespace razadur {
namespace {

using namespace std::string_literals;

TEST(SendDump, OrdinaryDumpIsOneLineWithoutUserOrPasswords) {
  struct Case {
    std::string frame;
    std::string line;
  };
  // In the second case the separators before and after Usr=bob each leave a '?', hence the double
  // one.
  const Case cases[] = {
      {"\x00\x09Msg=3341\x01"s, "??Msg=3341?|"},
      {"\x00\x10Msg=3306\x01Usr=bob\x01Seq=4"s, "??Msg=3306??Seq=4|"},
      {"Pwd=x\x01NPw=y\x01Usrz"s, "??|"},
      {"a{b~c"s, "a?b?c|"},
      {""s, "|"},
  };
  for (const Case& c : cases) EXPECT_EQ(SendDumpLine(c.frame), c.line) << c.frame;
}

TEST(SendDump, LogonDumpMasksToTheSeparatorAndPadsTheLastLine) {
  // 2 + 60 bytes: a full line, then a line reached by 2 bytes.
  const std::string text = "Msg=3362\x01Usr=alice{}~\x01Pwd=se cr\x02et\x01Flg=1234567890123\x01"s;
  const std::string frame = "\x00\x3C"s + text + std::string(62 - 2 - text.size(), 'z');
  ASSERT_EQ(frame.size(), 62u);
  const auto lines = LogonDumpLines(frame);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].find("alice"), std::string::npos);
  EXPECT_EQ(lines[0].find("se cr"), std::string::npos);
  EXPECT_EQ(lines[0].find("et"), std::string::npos) << "the mask ends only at 0x01";
  EXPECT_EQ(lines[0].substr(0, 12), "?<Msg=3362??") << "the low length byte 0x3C is a '<'";
  EXPECT_EQ(lines[0].back(), '|');
  EXPECT_EQ(lines[1], std::string(58, '.') + "|") << "trailing text without a separator is not written";

  // Written apart because "\x01A" would be the single byte 0x1A.
  EXPECT_EQ(LogonDumpLines("\x00\x01"s + "A")[0], "??" + std::string(57, '.') + "|");
}

}  // namespace
}  // namespace razadur
