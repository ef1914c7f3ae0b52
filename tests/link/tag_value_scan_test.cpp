/*
 * Checks the block scan of message text in two ways: the fast ScanBlock and EqualsSignsIn16
 * against their plain counterparts, and the plain block masks against the bytes themselves.
 * Texts() supplies random inputs from a fixed seed, so a failing run can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "link/tag_value_scan.h"

namespace razadur {
namespace {

// Texts of separators, '=' signs and other bytes, from sparse to dense, with a block of zeros
// after each as the parse keeps it.
std::vector<std::string> Texts() {
  std::mt19937 random(17);
  // The explicit length 8 keeps the zero byte, which would otherwise end the literal. The first
  // two bytes are the ones the scan looks for.
  const std::string alphabet = std::string("\x01=aZ\x80\xff\x00 ", 8);
  std::vector<std::string> texts;
  for (int density = 1; density <= 8; ++density) {
    for (std::size_t size : {0u, 1u, 15u, 16u, 63u, 64u, 65u, 200u, 1000u, 5000u}) {
      std::string text;
      for (std::size_t i = 0; i < size; ++i) {
        const auto pick = random() % 16;
        // At density 1 a pick of 0 alone qualifies, giving separators but no '='; at density 8
        // about half the bytes are one or the other.
        text += pick < static_cast<unsigned>(density) ? alphabet[pick % 2] : alphabet[2 + random() % 6];
      }
      texts.push_back(text);
    }
  }
  return texts;
}

TEST(TagValueScan, BlocksMatchTheBytes) {
  for (std::string text : Texts()) {
    text.append(kScanBlock + 16, '\0');
    // The odd step starts blocks at shifting offsets, so marks fall in varying bit positions.
    for (std::size_t at = 0; at + kScanBlock <= text.size(); at += 7) {
      const TScanMasks fast = ScanBlock(text.data() + at);
      const TScanMasks plain = ScanBlockPlain(text.data() + at);
      EXPECT_EQ(fast.separators, plain.separators);
      EXPECT_EQ(fast.equals, plain.equals);
      EXPECT_EQ(EqualsSignsIn16(text.data() + at), EqualsSignsIn16Plain(text.data() + at));
      for (std::size_t i = 0; i < kScanBlock; ++i) {
        EXPECT_EQ((plain.separators >> i) & 1, text[at + i] == '\x01' ? 1u : 0u);
        EXPECT_EQ((plain.equals >> i) & 1, text[at + i] == '=' ? 1u : 0u);
      }
    }
  }
}

}  // namespace
}  // namespace razadur
