/*
 * Hands one queued record to the procedure registered for its kind and writes the trace lines
 * around that call. DeliverCallback is the outer shell that keeps exceptions in; Deliver decides
 * whether the record still goes out, and Call picks the signature. The trace detail is read from
 * the raw payload at fixed offsets, so those offsets must change together with the layout of the
 * queued records.
 */
#include "session/callback_delivery.h"

#include <cstdio>
#include <cstring>

#include "base/callback_registry.h"
#include "base/debug_switches.h"
#include "base/record_text.h"
#include "session/session.h"
#include "base/trace.h"

namespace razadur {
namespace {

constexpr const char* kRoutine = "!TCallbackThread.Execute";

// The readers check no range: offset plus width must lie inside the payload. It refers to the
// record and must not outlive it.
struct PayloadReader {
  const TCallbackRec& record;
  std::string text(std::size_t offset, std::size_t width) const {
    return ReadRecordText(reinterpret_cast<const char*>(record.payload.data()) + offset, width);
  }
  std::int32_t i32(std::size_t offset) const {
    std::int32_t value = 0;
    // Copied byte by byte because the number can stand at an odd offset such as 73, where a direct
    // read through a pointer would be misaligned.
    std::memcpy(&value, record.payload.data() + offset, sizeof value);
    return value;
  }
  unsigned u8(std::size_t offset) const {
    return std::to_integer<unsigned>(record.payload[offset]);
  }
  // " E \ C \ D" of a contract record.
  std::string contract() const {
    // The three fields are adjacent: 11 + 11 + 51 = 73 bytes, so whatever follows the contract in
    // a record starts at offset 73.
    return " " + text(0, 11) + " \\ " + text(11, 11) + " \\ " + text(22, 51);
  }
};

// The cast shows a negative value as its bit pattern, -1 as "ffffffff"; eight digits and the NUL
// fill the buffer exactly.
std::string Hex8(std::int32_t value) {
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(value));
  return buffer;
}

bool TraceCalls() { return DebugOn(kTraceAppCalls); }

// A missing procedure is reported without any switch for the memory warning, for four more kinds
// only while application calls are traced, and for other kinds not at all.
void TraceUndefined(std::int32_t kind) {
  const bool traced = kind == nqMemoryWarning ||
                      (TraceCalls() && (kind == nqHostLinkStateChange || kind == nqLogonStatus ||
                                        kind == nqForcedLogout || kind == nqOrderBookReset));
  if (traced) TraceLine("Cant issued callback: " + CallbackKindName(kind) + " is not defined");
}

void Call(nqCallbackProcedure procedure, TCallbackRec& record) {
  if (IsNotifyKind(record.kind)) {
    procedure();
  } else {
    // The cast must match the signature the procedure was registered with. It receives the
    // record's own bytes, which are gone once the callback thread takes its next record.
    reinterpret_cast<nqRecordProcedure>(procedure)(record.payload.data());
  }
}

void Deliver(TCallbackRec& record) {
  TClassAPI* session = Session();
  // The kind is overwritten in the caller's record, so the exit line in DeliverCallback names the
  // replaced kind as well.
  if (session == nullptr || session->Ending) record.kind = kNoCallback;
  const std::int32_t kind = record.kind;
  if (!IsDeliverableKind(kind)) return;
  nqCallbackProcedure procedure = RegisteredProcedure(kind);
  if (procedure == nullptr) {
    TraceUndefined(kind);
    return;
  }
  if (TraceCalls() || (kind == nqOrder && DebugOn(kGenerateOrderLog))) {
    TraceLine("Issuing callback " + CallbackKindName(kind) + IssuingCallbackDetail(record));
  }
  Call(procedure, record);
}

}  // namespace

std::string IssuingCallbackDetail(const TCallbackRec& record) {
  const PayloadReader payload{record};
  switch (record.kind) {
    case nqHostLinkStateChange:
    case nqPriceStateChange:
      return " " + std::to_string(payload.u8(0));
    case nqMessage:
    case nqOrder:
    case nqOrderCancelFailure:
    case nqAmendFailureCallback:
    case nqOrderSentFailure:
    case nqOrderQueuedFailure:
    case nqOrderTypeUpdate:
    case nqExchangeRate:
    case nqExchangeUpdated:
    case nqPurgeCompleted:
      return " " + payload.text(0, 11);
    case nqFill:
      return " " + payload.text(0, 11) + ", " + payload.text(11, 71);
    case nqPriceUpdate:
    case nqContractAdded:
    case nqContractDeleted:
    case nqAtBestUpdate:
    case nqTickerUpdate:
    case nqSubscriberDepthUpdate:
    case nqDOMUpdate:
    case nqGenericPriceUpdate:
    case nqBlankPricesCallback:
    case nqContractUpdate:
      return payload.contract();
    case nqStatusChange:
      return payload.contract() + ": " + Hex8(payload.i32(73));
    case nqCommodityUpdated:
      return " " + payload.text(0, 11) + " \\ " + payload.text(11, 11);
    case nqTraderAdded:
      return " " + payload.text(0, 21);
    case nqConnectivityStatus: {
      struct Field {
        std::size_t offset, width;
      };
      // Adjacent fields from offset 37 on: each offset is the one before plus its width, for
      // example 70 + 256 = 326, and the last ends at 383 + 11 = 394.
      constexpr Field kTraced[] = {{37, 4}, {41, 4}, {45, 4}, {49, 21}, {70, 256}, {326, 21}, {347, 21}, {368, 15}, {383, 11}};
      std::string detail = " ";
      for (const auto& field : kTraced) detail += " " + payload.text(field.offset, field.width);
      return detail;
    }
    case nqSettlementCallback:
      // The text at 77 comes right after the four-byte number at 73, although the line shows it
      // first.
      return payload.contract() + " : " + payload.text(77, 21) + "type " +
             std::to_string(payload.i32(73));
    case nqStrategyCreateSuccess:
    case nqStrategyCreateFailure:
      // Both kinds read the result within its 51-byte field.
      return " " + payload.text(11, 11) + " \\ " + payload.text(22, 11) + " \\ " +
             payload.text(33, 51) + " : " + payload.text(84, 51);
    default:
      return "";
  }
}

void DeliverCallback(TCallbackRec& record) {
  TraceRoutine(RingLevel::Start, kRoutine, "Routine " + CallbackKindName(record.kind));
  try {
    Deliver(record);
  } catch (...) {
    if (TraceCalls()) TraceLine("Error executing " + CallbackKindName(record.kind));
  }
  // Reached after a failed delivery too, so every start line gets its exit line.
  TraceRoutine(RingLevel::Exit, kRoutine, "Routine " + CallbackKindName(record.kind));
}

}  // namespace razadur
