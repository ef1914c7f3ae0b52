// Decompression of compressed price-feed payloads: hand-made vectors, the tables of the code
// letters, the bounds of the output and the input, and round trips through the simulated
// price feed's compressor.
#include "link/decompression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hostsim/price_compressor.h"
#include "hostsim/reference_download.h"
#include "link/reassembly.h"

namespace razadur {
namespace {

using namespace std::string_literals;

constexpr int kCapacity = TReceiveBuffers::kSize;

// The expansion of a payload into an output of exactly `capacity` bytes (so that a write past
// it is seen by the address sanitizer); nothing when Decompress refuses it.
std::optional<std::string> Expand(const std::string& payload, int capacity = kCapacity) {
  std::vector<std::uint8_t> output(static_cast<std::size_t>(capacity));
  const int length = Decompress(reinterpret_cast<const std::uint8_t*>(payload.data()),
                                static_cast<int>(payload.size()), output.data(), capacity);
  if (length < 0) return std::nullopt;
  EXPECT_LE(length, capacity);
  return std::string(output.begin(), output.begin() + length);
}

std::string Repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// `count` blanks by fill items of 16 (and one of the rest), 16 items to a flag word.
std::string BlankFills(int count) {
  std::string body;
  int items = 0;
  for (; count > 0; count -= 16, ++items) {
    if (items % 16 == 0) body += "\xFF\xFF"s;
    body += static_cast<char>(std::min(count, 16) - 1);
    body += '\x01';
  }
  return body;
}

TEST(Decompression, Vectors) {
  struct Case {
    const char* name;
    std::string payload;
    std::optional<std::string> expanded;
  };
  const std::string sixteen = "abcdefghijklmnop";
  const std::vector<Case> cases = {
      {"a blank first byte: unchanged", " 084abc  ", " 084abc  "},
      {"the head alone", "A084", " 084"},
      {"literal, then four blanks",
       "Q084"
       "\x02\x00"
       "x"
       "\x03\x01"s,
       " 084x    "},
      {"sixteen '='",
       "Q084"
       "\x01\x00"
       "\x0F\x02"s,
       " 084================"},
      {"a copy of output written",
       "Q084"
       "\x08\x00"
       "abc"
       "\x02\x04"s,
       " 084abcabc"},
      {"a copy of the head",
       "Q084"
       "\x01\x00"
       "\x03\x00"s,
       " 084 084"},
      {"a copy ending at the output written",
       "Q084"
       "\x02\x00"
       "a"
       "\x00\x04"s,
       " 084aa"},
      {"a second flag word after 16 items",
       "Q084"
       "\x00\x00"s +
           sixteen + "\x01\x00"
                     "\x01\x01"s,
       " 084" + sixteen + "  "},
      // 256 'a' at 4 to 259 and a 'b' at 260; the copy from 0x103 repeats "ab".
      {"a 12-bit offset", "Q084" + Repeat("\x00\x00"s + std::string(16, 'a'), 16) + "\x02\x00"
                                                                                    "b"
                                                                                    "\x11\x03"s,
       " 084" + std::string(256, 'a') + "bab"},
      {"a flag word cut by the end ends the message",
       "Q084"
       "\x00\x00"s +
           sixteen + "\x01",
       " 084" + sixteen},
      {"a flag word with nothing after it",
       "Q084"
       "\x00\x00"s,
       " 084"},
      {"shorter than the head", "Q08", std::nullopt},
      {"an item cut by the end",
       "Q084"
       "\x01\x00"
       "\x03"s,
       std::nullopt},
      {"a copy of output not yet written",
       "Q084"
       "\x01\x00"
       "\x03\x04"s,
       std::nullopt},
      {"a copy overlapping itself",
       "Q084"
       "\x02\x00"
       "a"
       "\x03\x04"s,
       std::nullopt},
      {"a copy far past the output",
       "Q084"
       "\x01\x00"
       "\xF0\xFF"s,
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(c.payload), c.expanded) << c.name;
  }
}

// Worked out by hand from each letter's K and bit pair (A: 17, bits 0 and 4; B: 41, 1 and 5;
// C: 64, 2 and 6; D: 97, 3 and 7; E: 129, 0 and 7): plain byte + K, the two bits exchanged
// when only one is set. The bytes above 255 - K all travel as K's image, read as 255; a value
// no byte travels as reads as 0.
TEST(Decompression, EachLetterDecodesThroughItsOwnTable) {
  struct Case {
    char letter;
    std::uint8_t sent;
    std::uint8_t plain;
  };
  const std::vector<Case> cases = {
      {'A', 'P', '0'},
      {'A', '1', ' '},
      {'A', 17, 255},
      {'A', 1, 0},
      {'B', 'Y', '0'},
      {'B', 'x', '1'},
      {'B', 11, 255},
      {'C', '4', '0'},
      {'C', 4, 255},
      {'D', 25, '0'},
      {'D', 97, 255},
      {'E', 177, '0'},
      {'E', '3', '1'},
      {'E', 255, '~'},
      {'E', 129, 255},
      {'E', 2, 0},
      {'Q', 'P', 'P'},
      {'Z', 200, 200},
      {'F', 0, 0},
  };
  for (const Case& c : cases) {
    const std::string payload = std::string(1, c.letter) + "084" + "\x00\x00"s + static_cast<char>(c.sent);
    EXPECT_EQ(Expand(payload), " 084"s + static_cast<char>(c.plain)) << c.letter << " " << int{c.sent};
  }
}

TEST(Decompression, OutputStopsAtTheReceiveBuffer) {
  // Two input bytes give up to 16 output bytes: 4 + 8188 blanks fill the buffer exactly.
  const std::string full = "Q084" + BlankFills(kCapacity - 4);
  ASSERT_LT(full.size(), std::size_t{TReceiveBuffers::kMaxPayload});
  EXPECT_EQ(Expand(full), " 084" + std::string(kCapacity - 4, ' '));
  EXPECT_EQ(Expand("Q084" + BlankFills(kCapacity - 3)), std::nullopt) << "one blank more";
  EXPECT_EQ(Expand("Q084" + BlankFills(kCapacity - 4) + "\x00\x00"
                                                        "x"s),
            std::nullopt)
      << "one literal more";
  EXPECT_EQ(Expand("Q084" + BlankFills(64), 60), std::nullopt) << "a smaller output";
  EXPECT_EQ(Expand(" 084abc", 6), std::nullopt) << "a plain payload longer than the output";
}

std::vector<std::string> RoundTripMessages() {
  hostsim::ReferenceDownloadConfig config;
  std::vector<std::string> messages = hostsim::BuildFixedReferenceForms(config);
  messages.push_back("0084");
  messages.push_back("0084" + std::string(40, ' ') + std::string(40, '=') + "1.25 1.5- 0.0001 ~");
  // A long message of digits, blanks and repeats, so that copies reach back past 256 and 4095.
  std::mt19937 random(7);
  std::string body;
  const std::string pieces[] = {"101.25", "  ", "    ", "====", "EXCH0", "COM1", "F202701", "-"};
  while (body.size() < 6000) body += pieces[random() % std::size(pieces)] + std::to_string(random() % 1000);
  messages.push_back("0810" + body);
  return messages;
}

TEST(Decompression, RoundTripsThroughTheFeedsCompressor) {
  const std::vector<std::string> messages = RoundTripMessages();
  for (const char letter : {'A', 'B', 'C', 'D', 'E', 'Q'}) {
    std::size_t plainBytes = 0;
    std::size_t sentBytes = 0;
    for (const std::string& message : messages) {
      const std::string payload = hostsim::CompressPayload(message, letter);
      EXPECT_EQ(payload[0], letter);
      EXPECT_EQ(Expand(payload), hostsim::ExpandedForm(message)) << letter << " " << message.substr(0, 40);
      plainBytes += message.size();
      sentBytes += payload.size();
    }
    EXPECT_LT(sentBytes * 2, plainBytes) << "blank-padded messages shrink under " << letter;
  }
}

TEST(Decompression, FeedsCompressorRefusesWhatCannotBeSent) {
  EXPECT_THROW(hostsim::CompressPayload("0084\xC8"s, 'E'), std::invalid_argument) << "above 255 - K";
  EXPECT_EQ(Expand(hostsim::CompressPayload("0084\xFF"s, 'E')), " 084\xFF"s) << "255 itself travels as K";
  EXPECT_EQ(Expand(hostsim::CompressPayload("0084\xC8"s, 'Q')), " 084\xC8"s) << "the identity carries any byte";
  EXPECT_THROW(hostsim::CompressPayload("008", 'A'), std::invalid_argument);
  EXPECT_THROW(hostsim::CompressPayload("0084", 'a'), std::invalid_argument);
}

TEST(Decompression, SwitchingThePreparedLetterNeverDisturbsADecode) {
  const std::string message = RoundTripMessages().front();
  const std::string expanded = hostsim::ExpandedForm(message);
  std::vector<std::string> payloads;
  for (const char letter : {'A', 'B', 'C', 'D', 'E', 'Q'}) payloads.push_back(hostsim::CompressPayload(message, letter));
  std::atomic<bool> done{false};
  std::thread caller([&] {
    for (int i = 0; !done; ++i) SetEncryptionCode("ABCDEQ"[i % 6]);
  });
  int wrong = 0;
  for (int i = 0; i < 20000; ++i) {
    if (Expand(payloads[static_cast<std::size_t>(i) % payloads.size()]) != expanded) ++wrong;
  }
  done = true;
  caller.join();
  EXPECT_EQ(wrong, 0);
  SetEncryptionCode('E');
  EXPECT_EQ(EncryptionLetter(), 'E');
  SetEncryptionCode('Q');
  EXPECT_EQ(EncryptionLetter(), 'Z');
}

}  // namespace
}  // namespace razadur
