// The fields of a tag=value contract-date message as the contract item reads its deltas.
#pragma once

#include <array>
#include <cstdint>

#include "link/tag_value_fields.h"
#include "model/contract_item.h"

namespace razadur {

class FieldsListContractSource : public ContractFieldSource {
 public:
  // Finds the entries of the contract's tags in one walk over the list.
  explicit FieldsListContractSource(const TFieldsList& fields);
  std::int32_t FieldCount(ContractTag tag) const override;
  std::string_view FieldText(ContractTag tag, std::int32_t occurrence) const override;

 private:
  static constexpr std::uint16_t kAbsent = 0xFFFF;
  const TFieldsList& fields_;
  // The list's entry of each tag; kAbsent when the message lacks it.
  std::array<std::uint16_t, kContractTagTexts.size()> entries_;
};

}  // namespace razadur
