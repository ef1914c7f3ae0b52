#include "link/contract_date_delta.h"

#include <charconv>
#include <utility>

#include "base/secret_fields.h"
#include "base/trace.h"
#include "link/tag_value_fields.h"

namespace razadur {
namespace {

constexpr std::string_view kLegGroupStart = "X1";

}  // namespace

TContractDateDelta::Field* TContractDateDelta::FindPrevious(std::string_view key) {
  std::size_t i = hint_ < previousCount_ ? hint_ : 0;
  for (std::size_t n = 0; n < previousCount_; ++n) {
    Field& field = previous_[i];
    if (!field.taken && field.keyLength == key.size() && KeyOf(previousText_, field) == key) {
      hint_ = i + 1;
      return &field;
    }
    if (++i == previousCount_) i = 0;
  }
  return nullptr;
}

bool TContractDateDelta::Collect(std::string_view prefix, std::string_view tag, std::string_view value) {
  // The key and the value are kept for the next message first, as "key=value," so that the
  // line takes them in one piece; the key is looked up there.
  if (collectedCount_ == collecting_.size()) collecting_.emplace_back();
  Field& kept = collecting_[collectedCount_++];
  kept.keyAt = static_cast<std::uint32_t>(collectingText_.size());
  kept.keyLength = static_cast<std::uint32_t>(prefix.size() + tag.size());
  kept.valueAt = kept.keyAt + kept.keyLength + 1;
  kept.valueLength = static_cast<std::uint32_t>(value.size());
  kept.taken = false;
  if (!prefix.empty()) collectingText_.append(prefix);
  collectingText_.append(tag).append(1, '=').append(value).append(1, ',');
  const std::string_view key = KeyOf(collectingText_, kept);
  Field* before = FindPrevious(key);
  const bool changed = before == nullptr || ValueOf(previousText_, *before) != value;
  if (changed) line_.append(EntryOf(collectingText_, kept));
  if (before != nullptr) before->taken = true;
  return changed;
}

void TContractDateDelta::BuildLine(const TFieldsList& fields) {
  line_.assign("RMsg:");
  collectedCount_ = 0;
  collectingText_.clear();
  hint_ = 0;
  bool commodityChanged = false;
  std::size_t index = 0;
  for (; index < fields.Count(); ++index) {
    const std::string_view tag = fields.At(index).Tag;
    if (tag == kLegGroupStart) break;
    if (IsSecretTag(tag)) continue;
    const bool changed = Collect({}, tag, fields.ValueAt(index, 0));
    if (changed && tag == "C") commodityChanged = true;
  }
  // The leg group, occurrence by occurrence while the occurrence has an "X1"; every tag from
  // "X1" to the end of the message belongs to it.
  const std::size_t groupStart = index;
  for (std::size_t occurrence = 0; groupStart < fields.Count() && !fields.ValueAt(groupStart, occurrence).empty();
       ++occurrence) {
    // "g<occurrence>:" before each tag of the occurrence.
    char prefixText[24] = {'g'};
    char* const number = prefixText + 1;
    char* end = std::to_chars(number, prefixText + sizeof prefixText - 1, occurrence + 1).ptr;
    *end++ = ':';
    const std::string_view prefix(prefixText, static_cast<std::size_t>(end - prefixText));
    for (std::size_t i = groupStart; i < fields.Count(); ++i) {
      const std::string_view tag = fields.At(i).Tag;
      const std::string_view value = fields.ValueAt(i, occurrence);
      if (value.empty() || IsSecretTag(tag)) continue;
      Collect(prefix, tag, value);
    }
  }
  for (std::size_t i = 0; i < previousCount_; ++i) {
    if (!previous_[i].taken) line_.append("**").append(KeyOf(previousText_, previous_[i])).append("**,");
  }
  std::swap(previous_, collecting_);
  std::swap(previousText_, collectingText_);
  previousCount_ = collectedCount_;
  if (commodityChanged) {
    line_.assign("RMsg:");
    for (std::size_t i = 0; i < previousCount_; ++i) {
      line_.append(EntryOf(previousText_, previous_[i]));
    }
  }
}

std::string TContractDateDelta::Line(const TFieldsList& fields) {
  std::lock_guard lock(lock_);
  BuildLine(fields);
  return line_;
}

void TContractDateDelta::Log(const TFieldsList& fields) {
  if (!TraceFileOpen()) return;
  std::lock_guard lock(lock_);
  BuildLine(fields);
  // A download writes one line per contract: they go out with the next flushed line.
  TraceLineUnflushed(line_);
}

}  // namespace razadur
