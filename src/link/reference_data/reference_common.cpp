/*
 * Small helpers that the reference data receivers share for reading codes and flags, checking
 * lengths, setting status and UUID, and tracing. For a new item SetUUIDFromFields has to run
 * before RegisterItemUUID, which works with the UUID the item then holds.
 */
#include "link/reference_data/reference_common.h"

#include <chrono>

#include "base/debug_switches.h"
#include "base/host_numbers.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "model/contract_queue.h"
#include "model/streamable.h"
#include "model/uuid_objects.h"

namespace razadur {

bool IsDownloading(const TLinkSession& session) { return session.Downloading; }

void ApplyActRule(TUUIDStreamable& item, const TFieldsList& fields) {
  const std::string_view act = fields.FieldView("Act", 0);
  if (act.empty() || act[0] == '1') item.Status = kStatusActive;
  else if (act[0] == '2') item.Status = kStatusInactive;
}

void SetUUIDFromFields(TUUIDStreamable& item, const TFieldsList& fields) {
  item.SetUUID(fields.GetFieldValue("GUID", 0));
}

void RegisterItemUUID(TLinkSession& session, TUUIDStreamable& item, const TFieldsList& fields) {
  // The message is asked, not the item: after SetUUIDFromFields the item has a UUID even when
  // "GUID" was empty.
  RegisterItemUUID(session, item, !fields.FieldView("GUID", 0).empty());
}

void RegisterItemUUID(TLinkSession& session, TUUIDStreamable& item, bool named) {
  // A UUID made here, for a message that named none, is one that no status message can name:
  // it needs no group.
  if (named && session.UUIDObjects) {
    session.UUIDObjects->Register(item);
  } else {
    item.KeepOwnUUID();
  }
}

std::int32_t HostMessageCode(const TFieldsList& fields) { return HostStrToInt(fields.FieldView("Msg", 0), 0); }

std::int32_t FixedMessageCode(const FixedReader& reader) { return HostStrToInt(reader.text(0, 4), 0); }

bool HasFixedLength(const FixedReader& reader, int required, std::string_view routine) {
  // Longer messages pass, and whatever follows the layout is not read. Receivers call this before
  // they read fields at fixed offsets.
  if (reader.length() >= required) return true;
  TraceLine(std::string(routine) + ": message too short (" + std::to_string(reader.length()) + " of " +
            std::to_string(required) + " bytes), dropped");
  return false;
}

char FirstChar(const std::string& text) { return text.empty() ? '\0' : text[0]; }

// Exact match: "y" or "Yes" counts as false.
bool FieldIsYes(const TFieldsList& fields, std::string_view tag) { return fields.GetFieldValue(tag, 0) == "Y"; }

void TraceDebugging(std::string_view text) {
  // Callers have built the text by now, so a switch that is off saves the writing but not the
  // joining of strings.
  if (DebugOn(kDebugging)) TraceLine(text);
}

}  // namespace razadur
