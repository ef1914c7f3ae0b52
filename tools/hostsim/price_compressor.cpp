#include "hostsim/price_compressor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace hostsim {
namespace {

// The feed's rotation and exchanged bits per letter; any other letter sends bytes as they are.
struct LetterTable {
  char letter;
  int k;
  unsigned maskA;
  unsigned maskB;
};

constexpr std::array<LetterTable, 5> kTables = {{
    {'A', 17, 0x01, 0x10},
    {'B', 41, 0x02, 0x20},
    {'C', 64, 0x04, 0x40},
    {'D', 97, 0x08, 0x80},
    {'E', 129, 0x01, 0x80},
}};

constexpr std::size_t kHead = 4;
constexpr std::size_t kLongestItem = 16;
constexpr std::size_t kFarthestSource = 4095;
constexpr std::size_t kShortestRun = 3;

// The byte a literal travels as; 0 stays 0, every other byte is rotated by K and has its two
// bits exchanged when exactly one is set. The bytes above 255 - K all travel as K, which the
// receiver reads as 255, so of them only 255 itself can be sent.
std::uint8_t EncodeLiteral(const LetterTable* table, unsigned char byte) {
  if (table == nullptr || byte == 0) return byte;
  const auto k = static_cast<unsigned>(table->k);
  if (byte > 255 - k && byte != 255) {
    throw std::invalid_argument("byte " + std::to_string(byte) + " cannot be sent under letter " +
                                std::string(1, table->letter));
  }
  unsigned value = byte > 255 - k ? k : byte + k;
  if (((value & table->maskA) != 0) != ((value & table->maskB) != 0)) value ^= table->maskA | table->maskB;
  return static_cast<std::uint8_t>(value);
}

std::size_t RunLength(std::string_view text, std::size_t at, char filler) {
  std::size_t length = 0;
  while (at + length < text.size() && length < kLongestItem && text[at + length] == filler) ++length;
  return length;
}

struct Match {
  std::size_t source = 0;
  std::size_t length = 0;
};

// The longest earlier stretch of the output that the bytes at `at` repeat. Sources 1 and 2
// name the fills, and a source must lie wholly before `at`.
Match LongestMatch(std::string_view out, std::size_t at) {
  Match best;
  const std::size_t lastSource = std::min(at, kFarthestSource + 1);
  for (std::size_t source = 0; source < lastSource; ++source) {
    if (source == 1 || source == 2) continue;
    std::size_t length = 0;
    while (length < kLongestItem && at + length < out.size() && source + length < at &&
           out[source + length] == out[at + length]) {
      ++length;
    }
    if (length > best.length) best = {source, length};
  }
  return best;
}

class ItemWriter {
 public:
  explicit ItemWriter(std::string& payload) : payload_(payload) {}
  ~ItemWriter() { Flush(); }

  void Literal(std::uint8_t byte) { Add(false, {byte}); }
  void Item(std::size_t offset, std::size_t count) {
    Add(true, {static_cast<std::uint8_t>(((offset >> 8) << 4) | (count - 1)), static_cast<std::uint8_t>(offset & 0xFF)});
  }

 private:
  void Add(bool item, std::vector<std::uint8_t> bytes) {
    if (item) flags_ |= 1u << count_;
    group_.insert(group_.end(), bytes.begin(), bytes.end());
    if (++count_ == 16) Flush();
  }
  void Flush() {
    if (count_ == 0) return;
    payload_ += static_cast<char>(flags_ & 0xFF);
    payload_ += static_cast<char>(flags_ >> 8);
    payload_.append(group_.begin(), group_.end());
    group_.clear();
    flags_ = 0;
    count_ = 0;
  }

  std::string& payload_;
  std::vector<std::uint8_t> group_;
  unsigned flags_ = 0;
  int count_ = 0;
};

}  // namespace

std::string ExpandedForm(std::string_view message) {
  if (message.empty()) return {};
  return " " + std::string(message.substr(1));
}

std::string CompressPayload(std::string_view message, char letter) {
  if (letter < 'A' || letter > 'Z') throw std::invalid_argument("code letter outside A to Z");
  if (message.size() < kHead) throw std::invalid_argument("a message has a four-character code");
  const LetterTable* table = nullptr;
  for (const LetterTable& candidate : kTables) {
    if (candidate.letter == letter) table = &candidate;
  }
  // Items refer to positions of the expanded output.
  const std::string out = ExpandedForm(message);
  std::string payload(1, letter);
  payload.append(message.substr(1, kHead - 1));
  {
    ItemWriter writer(payload);
    std::size_t at = kHead;
    while (at < out.size()) {
      if (const std::size_t blanks = RunLength(out, at, ' '); blanks >= kShortestRun) {
        writer.Item(1, blanks);
        at += blanks;
      } else if (const std::size_t equals = RunLength(out, at, '='); equals >= kShortestRun) {
        writer.Item(2, equals);
        at += equals;
      } else if (const Match match = LongestMatch(out, at); match.length >= kShortestRun) {
        writer.Item(match.source, match.length);
        at += match.length;
      } else {
        writer.Literal(EncodeLiteral(table, static_cast<unsigned char>(out[at])));
        at += 1;
      }
    }
  }
  return payload;
}

}  // namespace hostsim
