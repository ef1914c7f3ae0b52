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

}  // namespace

FieldsListContractSource::FieldsListContractSource(const TFieldsList& fields) : fields_(fields) {
  entries_.fill(kAbsent);
  // The list holds each tag once (a frame holds far fewer entries than kAbsent).
  const std::size_t count = std::min<std::size_t>(fields.Count(), kAbsent);
  for (std::size_t index = 0; index < count; ++index) {
    const std::string_view tag = fields.At(index).Tag;
    if (tag.size() < 2 || tag.size() > 4) continue;
    const std::uint64_t folded = FoldedTag(tag);
    for (std::size_t t = 0; t < kFoldedContractTags.size(); ++t) {
      if (kFoldedContractTags[t] == folded) {
        if (entries_[t] == kAbsent) entries_[t] = static_cast<std::uint16_t>(index);
        break;
      }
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
