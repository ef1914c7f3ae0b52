#include "link/contract_field_source.h"

namespace razadur {

std::int32_t FieldsListContractSource::FieldCount(std::string_view tag) const { return fields_.FieldCount(tag); }

std::optional<std::string> FieldsListContractSource::FieldValue(std::string_view tag,
                                                                std::int32_t occurrence) const {
  if (occurrence < 0 || occurrence >= fields_.FieldCount(tag)) return std::nullopt;
  return fields_.GetFieldValue(tag, occurrence);
}

}  // namespace razadur
