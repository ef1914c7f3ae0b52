/*
 * Checks the pieces that turn raw socket bytes into message fields: the byte buffers with their
 * read and write positions, the fixed-width reader and copy helpers, the two-byte length in front
 * of a frame, and the texts for socket error codes. Most cases sit at an edge, such as a full or
 * empty buffer, a field that runs past the end of its message, or a NUL in the middle. The cases
 * share no state and need no connection.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/buffer.h"
#include "link/fixed_width.h"
#include "link/norq_message.h"
#include "link/winsock_error.h"

namespace razadur {
namespace {

TEST(BufferTest, PlainBufferTruncatesAndDynamicBufferGrowsByTheShortfall) {
  const std::vector<char> bytes(2000, 'x');
  TBuffer plain;
  // The plain buffer holds 1514 bytes. Write returns how many it took, so a caller must compare
  // that with what it passed: 486 of these 2000 are left out, and a full buffer takes 0.
  EXPECT_EQ(plain.Write(bytes.data(), 2000), 1514);
  EXPECT_EQ(plain.Write(bytes.data(), 1), 0);

  TDynamicBuffer dynamic;
  EXPECT_EQ(dynamic.Write(bytes.data(), 2000), 2000);
  // Growth is exact, with no spare room: 2000 bytes give a capacity of 2000, and three more give
  // 2003.
  EXPECT_EQ(dynamic.Capacity(), 2000);
  EXPECT_EQ(dynamic.Write("abc", 3), 3);
  EXPECT_EQ(dynamic.Capacity(), 2003);
  int count = 0;
  const std::byte* data = dynamic.Peek(count);
  ASSERT_EQ(count, 2003);
  EXPECT_EQ(static_cast<char>(data[2002]), 'c');
}

TEST(BufferTest, RemovingEverythingRewindsBothPositions) {
  TBuffer buffer;
  // Starts at -1 to show that Peek sets the count to 0 even when it returns a null pointer.
  int count = -1;
  EXPECT_EQ(buffer.Peek(count), nullptr);
  EXPECT_EQ(count, 0);
  buffer.Write("hello", 5);
  EXPECT_EQ(buffer.Remove(2), 2);
  EXPECT_EQ(buffer.ReadIndex(), 2);
  // Asking for 10 takes the 3 bytes left. Once the buffer is empty both positions return to 0, so
  // its whole length can be written again.
  EXPECT_EQ(buffer.Remove(10), 3);
  EXPECT_EQ(buffer.ReadIndex(), 0);
  EXPECT_EQ(buffer.WriteIndex(), 0);
  EXPECT_EQ(buffer.Remove(1), 0);
  EXPECT_EQ(buffer.Remove(-5), 0);
}

TEST(WinsockErrorTest, KnownCodesHaveTheirTextsAndOthersSayNotAWinsockError) {
  EXPECT_EQ(WinsockErrorDesc(0), "No Error");
  EXPECT_EQ(WinsockErrorDesc(10060), "Connection timed out");
  EXPECT_EQ(WinsockErrorDesc(10061), "Connection refused");
  EXPECT_EQ(WinsockErrorDesc(11004), "No Data");
  // Only the start is compared, since the rest of the text comes from the system and can differ
  // between machines.
  EXPECT_EQ(WinsockErrorDesc(5).rfind("Not a WinSock error (5) Win error: ", 0), 0u);
}

TEST(FixedWidthTest, ReaderIsBoundedByTheMessage) {
  const char message[] = "0084ABC";  // a 7-byte message sitting in a larger buffer
  FixedReader reader(message, 7);
  EXPECT_EQ(reader.text(0, 4), "0084");
  // Positions past the 7 bytes read as blanks, even though the array goes on: "ABC" is padded to
  // the six characters asked for.
  EXPECT_EQ(reader.text(4, 6), "ABC   ");
  EXPECT_EQ(reader.text(20, 3), "   ");
  EXPECT_EQ(reader.trimmed(4, 10), "ABC");
  EXPECT_EQ(reader.at(6), 'C');
  EXPECT_EQ(reader.at(7), ' ');
  EXPECT_EQ(reader.at(-1), ' ');
  const char withNul[] = {'1', '2', '\0', '4'};
  // A NUL ends the field early and the result is not padded, unlike a field cut off by the end of
  // the message.
  EXPECT_EQ(FixedReader(withNul, 4).text(0, 4), "12");
  EXPECT_EQ(CopyBytesToStr(withNul, 4, 0, 4), "12");
  EXPECT_EQ(CopyBytesToStr("abcdef", 6, 4, 10), "ef");
  EXPECT_EQ(CopyBytesToStr("abcdef", 6, 9, 2), "");
}

TEST(FixedWidthTest, MessageCodesDatesAndFields) {
  struct Case {
    int code;
    const char* text;
  };
  // Codes are padded with zeros to four digits, and a longer one keeps its last four, so 123456
  // becomes "3456".
  for (const Case& c : {Case{7, "0007"}, Case{66, "0066"}, Case{3301, "3301"}, Case{123456, "3456"}}) {
    EXPECT_EQ(FormatMsgCode(c.code), c.text) << c.code;
  }
  const DateAndTime full = SplitDateTime("20240131235959");
  EXPECT_EQ(full.date, "20240131");
  EXPECT_EQ(full.time, "235959");
  // The date is the first eight characters, so a stamp of seven goes there whole and leaves the
  // time empty.
  const DateAndTime shortStamp = SplitDateTime("2024013");
  EXPECT_EQ(shortStamp.date, "2024013");
  EXPECT_EQ(shortStamp.time, "");

  char body[8];
  std::fill(std::begin(body), std::end(body), ' ');
  // The second argument is the last index and not a length: 3 covers positions 0 to 3 and takes
  // the four characters "ABCD".
  MoveStrToBuf(body, 3, "ABCDEFG");
  EXPECT_EQ(std::string(body, 8), "ABCD    ");
  MoveStrToBuf(body + 4, 3, "XY");
  EXPECT_EQ(std::string(body, 8), "ABCDXY  ");
}

TEST(NorqMessageTest, PriceFeedCodesAndFraming) {
  TNorqMessage message;
  struct Case {
    const char* code;
    bool priceFeed;
  };
  // 0205 is not a price feed code although 0202 and 0211 are, so the leading 02 does not decide
  // it.
  for (const Case& c : {Case{"", false}, Case{"0066", false}, Case{"0202", true},
                        Case{"0211", true}, Case{"0205", false}, Case{"abcd", false}}) {
    message.MsgCode = c.code;
    EXPECT_EQ(message.IsPriceFeedMessage(), c.priceFeed) << c.code;
  }
  message.MsgLength = 0x0102;
  TDynamicBuffer buffer;
  message.FillBuffer(buffer);
  int count = 0;
  const std::byte* data = buffer.Peek(count);
  ASSERT_EQ(count, 2);
  // The length goes out high byte first: 0x0102 becomes 1, then 2.
  EXPECT_EQ(static_cast<int>(data[0]), 1);
  EXPECT_EQ(static_cast<int>(data[1]), 2);
  EXPECT_THROW(message.Receive(nullptr, 0), std::logic_error);
  // The top bit of the first byte is not part of the length: 0x81 counts as 1, and 1 * 256 + 2 =
  // 258.
  EXPECT_EQ(FrameLength(0x81, 0x02), 258);
}

}  // namespace
}  // namespace razadur
