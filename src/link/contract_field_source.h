// The fields of a tag=value contract-date message as the contract item reads its deltas.
#pragma once

#include "link/tag_value_fields.h"
#include "model/contract_item.h"

namespace razadur {

class FieldsListContractSource : public ContractFieldSource {
 public:
  explicit FieldsListContractSource(const TFieldsList& fields) : fields_(fields) {}
  std::int32_t FieldCount(std::string_view tag) const override;
  // Absent past the tag's last occurrence.
  std::optional<std::string> FieldValue(std::string_view tag, std::int32_t occurrence) const override;

 private:
  const TFieldsList& fields_;
};

}  // namespace razadur
