/*
 * Feeds raw bytes to the reassembly code and checks which whole messages come out, which are held
 * or skipped, and what reaches the error log. CopyToMainBuffer keeps an unfinished frame in the
 * connection's TReceiveBuffers between calls and hands finished payloads to the session's Process
 * service, here a recorder whose list the tests compare. A frame is a two-byte length, high byte
 * first, followed by that many bytes. The client path and the session have to be in place before
 * anything is fed.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/client_path.h"
#include "session/session.h"
#include "hostsim/frame_codec.h"
#include "hostsim/price_compressor.h"
#include "link/decompression.h"
#include "link/link_services.h"
#include "link/reassembly.h"
#include "support/test_support.h"

namespace razadur {
namespace {

struct Seen {
  TPriceSource source;
  std::string message;
};
// At namespace scope because Record is a plain function whose parameters give it no way to reach
// the fixture; SetUp therefore empties it for every test.
std::vector<Seen> seen;

// Takes the place of the real message handler. It stores the message and sets the code text before
// it throws on FAIL, so both are there when the error is handled.
void Record(TLinkSession&, const std::uint8_t* buffer, TPriceSource source, int length, std::string& codeText) {
  seen.push_back({source, std::string(reinterpret_cast<const char*>(buffer), length)});
  codeText = seen.back().message.substr(0, 4);
  if (seen.back().message == "FAIL") throw std::runtime_error("receiver failed");
}

int Upcase(const std::uint8_t* input, int length, std::uint8_t* output, int capacity) {
  if (length > capacity) return -1;
  output[0] = ' ';
  for (int i = 1; i < length; ++i) output[i] = static_cast<std::uint8_t>(std::toupper(input[i]));
  return length;
}

class ReassemblyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen.clear();
    SetClientPath(folder.clientPath());
    ReplaceSession(std::make_unique<TClassAPI>());
    // Taken after the session is replaced, since the buffers hold a pointer to the current one.
    buffers.Session = Session();
    Session()->Services.Process = &Record;
  }
  void TearDown() override {
    ReplaceSession(nullptr);
    SetClientPath("");
  }

  void Feed(const std::string& bytes, TPriceSource source = TPriceSource::psHost) {
    CopyToMainBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                     buffers, source, generation);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& s : seen) out.push_back(s.message);
    return out;
  }

  testing::TempFolder folder;
  TReceiveBuffers buffers;
  std::atomic<int> generation{1};
};

// One stream of frames of many sizes (the empty frame and the largest that fits included).
std::pair<std::string, std::vector<std::string>> SampleStream() {
  std::vector<std::string> payloads = {"Msg=3601\x01OID=1\x01", "0084AB", std::string(1, 'x'),
                                       std::string(TReceiveBuffers::kMaxPayload, 'm'),
                                       "Msg=3602\x01", std::string(300, 'q')};
  std::string stream;
  for (const auto& payload : payloads) stream += hostsim::EncodeFrame(payload);
  // The empty frame goes in right after the first one but is not in the payload list: it must
  // yield no message and must not disturb the frames behind it.
  stream.insert(hostsim::EncodeFrame(payloads[0]).size(), hostsim::EncodeHeader(0));
  return {stream, payloads};
}

TEST_F(ReassemblyTest, AnyCuttingOfTheStreamGivesTheSameMessages) {
  const auto [stream, payloads] = SampleStream();
  Feed(stream);
  EXPECT_EQ(Messages(), payloads);

  seen.clear();
  // One byte per call also splits each two-byte length across calls.
  for (char byte : stream) Feed(std::string(1, byte));
  EXPECT_EQ(Messages(), payloads);

  for (unsigned seed = 1; seed <= 20; ++seed) {
    seen.clear();
    std::mt19937 random(seed);
    std::size_t at = 0;
    while (at < stream.size()) {
      // Pieces of up to 9000 bytes can be longer than the largest frame, so one call may finish
      // several frames and start another. The seed is printed on failure so that the cutting can
      // be repeated.
      const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 9000)(random);
      Feed(stream.substr(at, piece));
      at += piece;
    }
    EXPECT_EQ(Messages(), payloads) << "seed " << seed;
  }
}

TEST_F(ReassemblyTest, TopBitOfTheLengthIsIgnored) {
  // The bytes 0x81 0x02 read as 0x8102; without the top bit that is 0x0102, or 258.
  std::string frame = "\x81\x02" + std::string(258, 'z');
  Feed(frame);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message.size(), 258u);
}

TEST_F(ReassemblyTest, OverlongFramesAreSkippedWholeAndLoggedAndTheStreamStaysInStep) {
  const std::string after = "Msg=3620\x01";
  // The two lengths are the extremes: 32767, the most that 15 bits can say, and one byte more than
  // the buffer takes. If the skipping miscounted, payload bytes would be read as a length and the
  // last message lost.
  std::string stream = hostsim::EncodeHeader(0x7FFF) + std::string(0x7FFF, 'A');
  stream += hostsim::EncodeHeader(TReceiveBuffers::kMaxPayload + 1) +
            std::string(TReceiveBuffers::kMaxPayload + 1, 'B');
  stream += hostsim::EncodeFrame(after);
  for (std::size_t piece : {std::size_t{1}, std::size_t{777}, stream.size()}) {
    seen.clear();
    for (std::size_t at = 0; at < stream.size(); at += piece) Feed(stream.substr(at, piece));
    EXPECT_EQ(Messages(), std::vector<std::string>{after}) << "piece " << piece;
  }
  const std::string log = testing::ReadWholeFile(folder.file("MsgError.log"));
  EXPECT_NE(log.find("frame of 32767 bytes is longer than the receive buffer"), std::string::npos);
  EXPECT_NE(log.find("frame of 8191 bytes"), std::string::npos);
}

TEST_F(ReassemblyTest, ANewSocketDropsThePartialFrame) {
  // The header promises 5 bytes and only 2 follow. The size is given because the text begins with
  // a zero byte, and the literal is split because A would continue the hexadecimal escape.
  Feed(std::string(
      "\x00\x05"
      "AB",
      4));
  generation = 2;  // a new socket; its connect resets the frame
  // Without the reset, the first 3 bytes of the next frame would be taken to complete the old one.
  buffers.ResetFrame();
  Feed(hostsim::EncodeFrame("Msg=1\x01"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Msg=1\x01"});
}

TEST_F(ReassemblyTest, HeldWhileUpdatesLockedExceptHandshakeReplyAndPriceFeed) {
  Session()->HeldUpdates.Lock();
  // The host's second message overtakes the first, which stays in the held list with its length
  // and source until the updates are released.
  Feed(hostsim::EncodeFrame("Msg=3601\x01OID=7\x01") + hostsim::EncodeFrame("Msg=3624\x01EnT=K\x01"));
  Feed(hostsim::EncodeFrame("0084XYZ"), TPriceSource::psPriceFeed);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Msg=3624\x01EnT=K\x01", "0084XYZ"}));
  ASSERT_EQ(Session()->HeldUpdates.Count(), 1u);
  const auto held = Session()->HeldUpdates.First();
  EXPECT_EQ(held->Text, "Msg=3601\x01OID=7\x01");
  EXPECT_EQ(held->Length, held->Text.size());
  EXPECT_EQ(held->Source, TPriceSource::psHost);
}

TEST_F(ReassemblyTest, ContractDateFlagIsPerConnection) {
  TReceiveBuffers priceBuffers;
  priceBuffers.Session = Session();
  Feed(hostsim::EncodeFrame("Msg=3658\x01"));
  CopyToMainBuffer(reinterpret_cast<const std::uint8_t*>("\x00\x04"
                                                         "0084"),
                   6, priceBuffers,
                   TPriceSource::psPriceFeed, generation);
  // The host's message sets the flag only in the buffers it arrived through, although both share
  // one session.
  EXPECT_TRUE(buffers.ContractDateMessage);
  EXPECT_FALSE(priceBuffers.ContractDateMessage);
}

TEST_F(ReassemblyTest, CompressedPriceFeedPayloadsGoThroughTheDecompressor) {
  const std::string frame = hostsim::EncodeFrame("A084abc");
  Feed(frame, TPriceSource::psPriceFeed);
  EXPECT_TRUE(seen.empty());  // no decompressor installed: dropped
  Session()->Services.Decompress = &Upcase;
  Feed(frame, TPriceSource::psPriceFeed);
  Feed(frame, TPriceSource::psHost);  // host payloads are never decompressed
  EXPECT_EQ(Messages(), (std::vector<std::string>{" 084ABC", "A084abc"}));
}

TEST_F(ReassemblyTest, ACompressedPayloadThatWouldOverrunTheBufferIsLoggedAndSkipped) {
  Session()->Services.Decompress = &Decompress;
  // 2 input bytes give 16 blanks: 1092 bytes would expand to 8196.
  std::string bomb = "A084";
  // The size adds up as 4 + 32 x 2 + 512 x 2 = 1092 bytes in and 4 + 512 x 16 = 8196 out, just
  // above the 8190 that the buffer takes.
  for (int item = 0; item < 512; ++item) {
    if (item % 16 == 0) bomb += "\xFF\xFF";
    bomb += "\x0F\x01";
  }
  const std::string plain = "0084" + std::string(60, ' ') + "101.25";
  Feed(hostsim::EncodeFrame(bomb) + hostsim::EncodeFrame(hostsim::CompressPayload(plain, 'C')),
       TPriceSource::psPriceFeed);
  // The good frame comes in the same call, right behind the skipped one, and must still be
  // expanded and delivered.
  EXPECT_EQ(Messages(), std::vector<std::string>{hostsim::ExpandedForm(plain)});
  const std::string log = testing::ReadWholeFile(folder.file("MsgError.log"));
  EXPECT_NE(log.find("Error: Compressed message of 1092 bytes is malformed or does not expand into the receive "
                     "buffer; skipped"),
            std::string::npos);
}

TEST_F(ReassemblyTest, AFailedMessageIsLoggedAndPassedOnAndTheNextFrameStartsClean) {
  // The error is logged and also reaches the caller. The frame has to be finished with before
  // that, or the next one would be added to its remains.
  EXPECT_THROW(Feed(hostsim::EncodeFrame("FAIL")), std::runtime_error);
  const std::string log = testing::ReadWholeFile(folder.file("MsgError.log"));
  EXPECT_NE(log.find("Error: Cannot process message #FAIL"), std::string::npos);
  Feed(hostsim::EncodeFrame("next"));
  EXPECT_EQ(seen.back().message, "next");
}

}  // namespace
}  // namespace razadur
