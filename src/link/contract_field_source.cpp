#include "link/contract_field_source.h"

#include <algorithm>

namespace razadur {

namespace {

// Tags compare as the list compares them: ASCII letters without case.
bool SameTag(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto folded = [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && folded(a[i]) != folded(b[i])) return false;
  }
  return true;
}

}  // namespace

FieldsListContractSource::FieldsListContractSource(const TFieldsList& fields) : fields_(fields) {
  entries_.fill(kAbsent);
  // The list holds each tag once (a frame holds far fewer entries than kAbsent).
  const std::size_t count = std::min<std::size_t>(fields.Count(), kAbsent);
  for (std::size_t index = 0; index < count; ++index) {
    const std::string_view tag = fields.At(index).Tag;
    for (std::size_t t = 0; t < kContractTagTexts.size(); ++t) {
      if (entries_[t] == kAbsent && SameTag(tag, kContractTagTexts[t])) {
        entries_[t] = static_cast<std::uint16_t>(index);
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
