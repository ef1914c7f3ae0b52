#include "link/contract_field_source.h"

#include <algorithm>

namespace razadur {

namespace {

// A tag of up to four bytes with its ASCII letters in upper case, as the list compares tags,
// and its length: equal for two tags exactly when the list takes them for one.
constexpr std::uint64_t FoldedTag(std::string_view tag) {
  std::uint64_t packed = tag.size();
  for (std::size_t i = 0; i < tag.size() && i < 4; ++i) {
    const char ch = tag[i];
    const char folded = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    packed |= std::uint64_t{static_cast<unsigned char>(folded)} << (8 * (i + 1));
  }
  return packed;
}

constexpr auto kFoldedContractTags = [] {
  std::array<std::uint64_t, kContractTagTexts.size()> folded{};
  for (std::size_t t = 0; t < folded.size(); ++t) folded[t] = FoldedTag(kContractTagTexts[t]);
  return folded;
}();

// The contract's tags by the key the list keeps for each of its tags, in open addressing: a
// message's tag is known to be none of them in a probe or two, and one whose key matches is
// then compared whole. Every contract tag has a key of its own.
constexpr std::size_t kTagSlots = 64;
constexpr std::size_t SlotOf(std::uint32_t key) { return (key * 0x9E3779B1u) >> 26; }

struct TagSlot {
  std::uint32_t key = 0;
  std::uint8_t tag = 0;
};

constexpr auto kContractTagSlots = [] {
  std::array<TagSlot, kTagSlots> slots{};
  for (std::size_t t = 0; t < kContractTagTexts.size(); ++t) {
    const std::uint32_t key = TagKey(kContractTagTexts[t]);
    std::size_t slot = SlotOf(key);
    while (slots[slot].key != 0) slot = (slot + 1) % kTagSlots;
    slots[slot] = TagSlot{key, static_cast<std::uint8_t>(t)};
  }
  return slots;
}();

constexpr bool KeysAreDistinct() {
  for (std::size_t a = 0; a < kContractTagTexts.size(); ++a) {
    for (std::size_t b = a + 1; b < kContractTagTexts.size(); ++b) {
      if (TagKey(kContractTagTexts[a]) == TagKey(kContractTagTexts[b])) return false;
    }
  }
  return true;
}
static_assert(KeysAreDistinct(), "a key finds one contract tag at most");

}  // namespace

FieldsListContractSource::FieldsListContractSource(const TFieldsList& fields) : fields_(fields) {
  entries_.fill(kAbsent);
  // The list holds each tag once (a frame holds far fewer entries than kAbsent).
  const std::size_t count = std::min<std::size_t>(fields.Count(), kAbsent);
  for (std::size_t index = 0; index < count; ++index) {
    // A key is never 0 for a tag of the lengths looked for: it holds the tag's length.
    const std::uint32_t key = fields.KeyAt(index);
    for (std::size_t slot = SlotOf(key); kContractTagSlots[slot].key != 0; slot = (slot + 1) % kTagSlots) {
      if (kContractTagSlots[slot].key != key) continue;
      const std::size_t tag = kContractTagSlots[slot].tag;
      // The key leaves a fourth byte out and joins a few bytes that are not letters.
      if (entries_[tag] == kAbsent && FoldedTag(fields.At(index).Tag) == kFoldedContractTags[tag]) {
        entries_[tag] = static_cast<std::uint16_t>(index);
      }
      break;
    }
  }
}

std::int32_t FieldsListContractSource::FieldCount(ContractTag tag) const {
  const std::uint16_t entry = entries_[static_cast<std::size_t>(tag)];
  return entry == kAbsent ? 0 : fields_.FieldCountAt(entry);
}

std::string_view FieldsListContractSource::FieldText(ContractTag tag, std::int32_t occurrence) const {
  // As a look-up by tag reads them: occurrences 0 to 255.
  const std::uint16_t entry = entries_[static_cast<std::size_t>(tag)];
  if (entry == kAbsent || occurrence < 0 || occurrence > 255) return {};
  return fields_.ValueAt(entry, static_cast<std::size_t>(occurrence));
}

}  // namespace razadur
