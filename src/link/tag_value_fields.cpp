#include "link/tag_value_fields.h"

#include <cstring>
#include <utility>

#include "base/number_text.h"
#include "model/model_context.h"
#include "base/trace.h"

namespace razadur {
namespace {

bool SameTag(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

constexpr std::int32_t kMaxOccurrence = 256;

bool IsControlByte(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 0x20 || byte == 0x7F;
}

void RecordBadGroupNumber(std::string_view value) {
  ErrorRecord record;
  record.sender = "TFieldsList";
  record.methodName = "SetFields";
  record.className = "EConvertError";
  record.message = "'" + std::string(value) + "' is not a valid integer value";
  WriteErrorRecord(record);
}

}  // namespace

bool IsContractDateText(std::string_view text) {
  return text.size() >= 8 && text.substr(4, 4) == "3658";
}

void TFieldsList::SetFieldsFromBuffer(const char* buffer, std::size_t length) {
  if (buffer == nullptr) length = 0;
  const void* nul = length == 0 ? nullptr : std::memchr(buffer, '\0', length);
  const std::size_t size = nul == nullptr ? length : static_cast<const char*>(nul) - buffer;
  SetFields(std::string_view(buffer == nullptr ? "" : buffer, size));
}

void TFieldsList::SetFields(std::string_view text) {
  const TModelContext* model = CurrentModel();
  const bool downloading = model != nullptr && model->Downloading;
  if (!(downloading && IsContractDateText(text))) {
    TraceSentMessage("TFieldsList.SetFields: ", text);
  }

  Clear();
  entries_.reserve(32);
  int occurrence = 0;
  int group = 0;
  std::string_view rest = text;
  for (auto cut = rest.find(kFieldSeparator); cut != std::string_view::npos;
       cut = rest.find(kFieldSeparator)) {
    const std::string_view field = rest.substr(0, cut);
    rest.remove_prefix(cut + 1);
    const auto equals = field.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view tag = field.substr(0, equals);
    const std::string_view value = field.substr(equals + 1);
    if (tag == kGroupStartTag) {
      const auto number = TextToInt(value);
      if (!number) {
        // The fields parsed so far stay, and the message is processed with them.
        RecordBadGroupNumber(value);
        return;
      }
      if (*number == group) {
        occurrence += 1;
      } else {
        group = *number;
        occurrence = 1;
      }
    } else if (tag != kGroupEndTag) {
      AddField(tag, value, false, -1, occurrence);
    }
  }
}

std::string TFieldsList::CleanValue(std::string_view value) const {
  return std::string(TrimView(value));
}

std::string TFieldsSendList::CleanValue(std::string_view value) const {
  // Control bytes go first, so the blanks they hid are trimmed and the value reads back as sent.
  std::string clean;
  for (const char ch : value) {
    if (!IsControlByte(ch)) clean += ch;
  }
  return Trim(clean);
}

void TFieldsList::AddField(std::string_view tag, std::string_view value, bool replace,
                           std::int32_t groupNo, std::int32_t occurrence) {
  std::string clean = CleanValue(value);
  if (clean.empty()) return;
  // No element past 255 can be read, and padding up to a forged occurrence would be unbounded.
  if (occurrence > kMaxOccurrence) return;
  const std::size_t wanted = occurrence > 1 ? static_cast<std::size_t>(occurrence) : 1;
  if (Entry* entry = Find(tag); entry != nullptr && entry->Object != nullptr) {
    auto& values = entry->Object->Values;
    if (replace) {
      values[0] = std::move(clean);
    } else {
      if (values.size() < wanted - 1) values.resize(wanted - 1);
      values.push_back(std::move(clean));
    }
    entry->Object->GroupNo = groupNo;
    return;
  }
  auto object = std::make_unique<TFieldValueObject>(std::string());
  object->Values.resize(wanted - 1);
  object->Values.push_back(std::move(clean));
  object->GroupNo = groupNo;
  entries_.push_back(Entry{std::string(tag), std::move(object)});
}

std::string TFieldsList::GetFieldValue(std::string_view tag, int index) const {
  const Entry* entry = Find(tag);
  if (entry == nullptr || entry->Object == nullptr || index < 0 || index > 255) return {};
  const auto& values = entry->Object->Values;
  if (static_cast<std::size_t>(index) >= values.size()) return {};
  return values[static_cast<std::size_t>(index)];
}

int TFieldsList::FieldCount(std::string_view tag) const {
  const Entry* entry = Find(tag);
  if (entry == nullptr || entry->Object == nullptr) return 0;
  return static_cast<int>(entry->Object->Values.size());
}

int TFieldsList::FieldCountAt(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return 0;
  const auto& object = entries_[static_cast<std::size_t>(index)].Object;
  return object == nullptr ? 0 : static_cast<int>(object->Values.size());
}

const TFieldsList::Entry* TFieldsList::Find(std::string_view tag) const {
  for (const auto& entry : entries_) {
    if (SameTag(entry.Tag, tag)) return &entry;
  }
  return nullptr;
}

TFieldsList::Entry* TFieldsList::Find(std::string_view tag) {
  return const_cast<Entry*>(std::as_const(*this).Find(tag));
}

}  // namespace razadur
