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

// The contract's tags by their folded form, in open addressing: a message's tag is found, or
// known to be none of them, in a probe or two instead of a comparison with each.
constexpr std::size_t kTagSlots = 64;
constexpr std::size_t SlotOf(std::uint64_t folded) { return (folded * 0x9E3779B97F4A7C15ULL) >> 58; }

struct TagSlot {
  std::uint64_t folded = 0;
  std::uint8_t tag = 0;
};

constexpr auto kContractTagSlots = [] {
  std::array<TagSlot, kTagSlots> slots{};
  for (std::size_t t = 0; t < kContractTagTexts.size(); ++t) {
    const std::uint64_t folded = FoldedTag(kContractTagTexts[t]);
    std::size_t slot = SlotOf(folded);
    while (slots[slot].folded != 0) slot = (slot + 1) % kTagSlots;
    slots[slot] = TagSlot{folded, static_cast<std::uint8_t>(t)};
  }
  return slots;
}();

}  // namespace

FieldsListContractSource::FieldsListContractSource(const TFieldsList& fields) : fields_(fields) {
  entries_.fill(kAbsent);
  // The list holds each tag once (a frame holds far fewer entries than kAbsent).
  const std::size_t count = std::min<std::size_t>(fields.Count(), kAbsent);
  for (std::size_t index = 0; index < count; ++index) {
    const std::string_view tag = fields.At(index).Tag;
    if (tag.size() < 2 || tag.size() > 4) continue;
    // A folded form is never 0: it holds the tag's length.
    const std::uint64_t folded = FoldedTag(tag);
    for (std::size_t slot = SlotOf(folded); kContractTagSlots[slot].folded != 0; slot = (slot + 1) % kTagSlots) {
      if (kContractTagSlots[slot].folded != folded) continue;
      std::uint16_t& entry = entries_[kContractTagSlots[slot].tag];
      if (entry == kAbsent) entry = static_cast<std::uint16_t>(index);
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
