/*
 * Pins down the bytes of the basic stream values: variable-length integers, length-prefixed
 * strings, ten-byte extended floats, 64-bit integers and single characters. Values are written to
 * a memory stream, compared with literal hex bytes, and read back after a rewind. The literal
 * bytes matter, because a changed encoding that still reads back its own output would make stored
 * data unreadable. Truncated or malformed input has to end in a StreamError.
 */
#include "model/stream_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "model_fixture.h"

namespace razadur {
namespace {

using testing::Hex;

// The first byte holds six bits of the value, 0x40 as the sign and 0x80 for "more follows"; later
// bytes hold seven bits each, lowest first. 300 has the low six bits 0x2C, giving AC, and 300 >> 6
// = 4 gives 04. A negative number is stored as its complement: -1 becomes 0 with the sign, 40, and
// -65 becomes 64, C0 01.
TEST(StreamCodec, VarIntsMatchTheTableAndReadBack) {
  struct Case {
    std::int32_t value;
    const char* bytes;
  };
  // 63 and 64, -64 and -65 are the places where one byte becomes two; the two ends of the 32-bit
  // range take five.
  const Case cases[] = {
      {0, "00"},
      {63, "3F"},
      {64, "80 01"},
      {-1, "40"},
      {-64, "7F"},
      {-65, "C0 01"},
      {300, "AC 04"},
      {1000, "A8 0F"},
      {2147483647, "BF FF FF FF 0F"},
      {-2147483647 - 1, "FF FF FF FF 0F"},
      {1515870813, "9D E9 D2 A5 0B"},
  };
  for (const auto& c : cases) {
    TMemoryStream stream;
    WriteVarInt(stream, c.value);
    EXPECT_EQ(Hex(stream.Bytes()), c.bytes) << c.value;
    stream.SetPosition(0);
    EXPECT_EQ(ReadVarInt(stream), c.value);
    EXPECT_EQ(stream.Remaining(), 0u);
  }
}

TEST(StreamCodec, MalformedVarIntsAreRefused) {
  // The first four bytes carry 6 + 7 + 7 + 7 = 27 bits, so 0x20 in the fifth stands for bit 32,
  // which no 32-bit value has.
  const std::string cases[] = {
      std::string("\x80\x80\x80\x80\x80\x01", 6),  // a sixth byte
      std::string("\xBF\xFF\xFF\xFF\x20", 5),      // bits beyond 32
      std::string("\x80", 1),                      // ends inside
      std::string(),                               // nothing at all
  };
  for (const auto& bytes : cases) {
    TMemoryStream stream(bytes);
    EXPECT_THROW(ReadVarInt(stream), StreamError) << testing::Hex(bytes);
  }
}

TEST(StreamCodec, StringsAreLengthPrefixedAndCheckedAgainstTheBytesLeft) {
  TMemoryStream stream;
  WriteStreamString(stream, "");
  WriteStreamString(stream, "ABC");
  EXPECT_EQ(Hex(stream.Bytes()), "00 03 41 42 43");

  // 0x40 reads as a length of -1. That is no error: the string is left as it was, not emptied.
  TMemoryStream negative(std::string("\x40", 1));
  std::string text = "kept";
  ReadStreamString(negative, text);
  EXPECT_EQ(text, "kept");

  // A length of 300 with three bytes behind it.
  TMemoryStream tooLong(std::string(
      "\xAC\x04"
      "abc",
      5));
  EXPECT_THROW(ReadStreamString(tooLong, text), StreamError);
  // The length is checked before the target is touched, so a failed read leaves the old text.
  EXPECT_EQ(text, "kept");
}

TEST(StreamCodec, ExtendedOneAndAHalfHasTheX87Bytes) {
  TMemoryStream stream;
  WriteExtended(stream, 1.5);
  // The significand, with its leading 1 written out, is C0 followed by seven zero bytes; the
  // exponent 0 is stored as 16383, 3FFF. Both are little-endian, so the exponent comes last.
  EXPECT_EQ(Hex(stream.Bytes()), "00 00 00 00 00 00 00 C0 FF 3F");
  TMemoryStream shortStream(stream.Bytes().substr(0, 1));
  // Caught by hand, not with EXPECT_THROW, because the message is checked too.
  try {
    ReadExtended(shortStream);
    FAIL() << "no error";
  } catch (const StreamError& error) {
    EXPECT_STREQ(error.what(), "Unexpected end of stream");
  }
}

TEST(StreamCodec, ExtendedRoundTripIsExactForEveryKindOfDouble) {
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -2.5,
                           0.1,
                           95.5,
                           45000.75,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min() * 12345,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (double value : values) {
    std::uint8_t bytes[10];
    DoubleToExtended(value, bytes);
    const double back = ExtendedToDouble(bytes);
    // Compared bit by bit, since == would take -0.0 for 0.0.
    EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << value;
  }
  // NaN stands apart: it only has to come back as a NaN, not with the same bits.
  std::uint8_t nan[10];
  DoubleToExtended(std::numeric_limits<double>::quiet_NaN(), nan);
  EXPECT_TRUE(std::isnan(ExtendedToDouble(nan)));
}

TEST(StreamCodec, ExtendedBeyondDoubleRangeRoundsToNearestEven) {
  // 1 + 2^-53 exactly half way: rounds to 1; 1 + 3*2^-54 rounds up.
  std::uint8_t half[10] = {0x00, 0x04, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  // A double keeps 53 of the 64 significand bits, so the low 11 are dropped. 0x400 is exactly half
  // of the last kept place, and the tie goes to the even neighbour, 1.0.
  EXPECT_EQ(ExtendedToDouble(half), 1.0);
  // 0x600 is three quarters of that place, so the value goes up by one step, 2^-52.
  std::uint8_t above[10] = {0x00, 0x06, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(ExtendedToDouble(above), 1.0 + std::ldexp(1.0, -52));
  // Exponents past the double range give infinity and zero.
  std::uint8_t huge[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x7F};
  // Exponent 0x7FFE is still a finite number in ten bytes; only the narrower double turns it into
  // infinity.
  EXPECT_TRUE(std::isinf(ExtendedToDouble(huge)));
  std::uint8_t tiny[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00};
  EXPECT_EQ(ExtendedToDouble(tiny), 0.0);
}

TEST(StreamCodec, Int64AndCharsAreWrittenAsTheyAre) {
  TMemoryStream stream;
  WriteInt64(stream, -2);
  WriteChar(stream, 'Y');
  // -2 in two's complement, lowest byte first and with no length or sign byte; the character
  // follows as one plain byte.
  EXPECT_EQ(Hex(stream.Bytes()), "FE FF FF FF FF FF FF FF 59");
  stream.SetPosition(0);
  EXPECT_EQ(ReadInt64(stream), -2);
  EXPECT_EQ(ReadChar(stream), 'Y');
  EXPECT_THROW(ReadChar(stream), StreamError);
}

}  // namespace
}  // namespace razadur
