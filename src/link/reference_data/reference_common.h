// What every reference-data handler shares: the download test, the "Act" rule, the UUID
// registration of a new host item, the message code, the length check of fixed-width forms
// and the wait for the contract file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/fixed_width.h"
#include "link/tag_value_fields.h"

namespace razadur {

class TLinkSession;
class TUUIDStreamable;

// Callbacks of downloaded items are not queued while this holds.
bool IsDownloading(const TLinkSession& session);

// "Act" absent or empty, or starting with '1': active; '2': inactive; else unchanged.
void ApplyActRule(TUUIDStreamable& item, const TFieldsList& fields);
// UUID from "GUID" (a new one when empty).
void SetUUIDFromFields(TUUIDStreamable& item, const TFieldsList& fields);
// The item keeps its UUID among those it belongs to (once) and, when the message named it
// ("GUID"), joins that UUID's group.
void RegisterItemUUID(TLinkSession& session, TUUIDStreamable& item, const TFieldsList& fields);
// The same for a message that `named` the UUID or not.
void RegisterItemUUID(TLinkSession& session, TUUIDStreamable& item, bool named);

// The four-digit code of "Msg"; 0 when missing.
std::int32_t HostMessageCode(const TFieldsList& fields);
// The code at the start of a fixed-width message; 0 when unreadable.
std::int32_t FixedMessageCode(const FixedReader& reader);
// A fixed-width message shorter than its layout needs is traced and dropped.
bool HasFixedLength(const FixedReader& reader, int required, std::string_view routine);

// The first character of a tag's value, '\0' when empty.
char FirstChar(const std::string& text);
// "Y" is true.
bool FieldIsYes(const TFieldsList& fields, std::string_view tag);

// A trace line written only while the Debugging switch is on.
void TraceDebugging(std::string_view text);

}  // namespace razadur
