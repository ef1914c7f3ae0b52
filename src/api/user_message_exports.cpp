// Exports over the user messages: count, read by index or ID, acknowledge.
#include <mutex>
#include <string>

#include "api/export_guard.h"
#include "api/reference_export_support.h"
#include "api/user_message_records.h"
#include "base/host_numbers.h"
#include "base/record_helpers.h"
#include "base/record_text.h"
#include "link/user_messages.h"
#include "model/user_message_queue.h"
#include "razadur.h"

using namespace razadur;

namespace {

// A message ID argument: at most 11 characters, looked up trimmed and zero-padded as keyed.
constexpr std::size_t kMsgIDWidth = 11;

// Traces the caller's record and not the source message, so the line shows the texts as cut to
// their fields. Call it after the record has been filled or zeroed; the sizeof arguments keep each
// read within its field.
void TraceRecord(std::string_view routine, const TUserMessageRec& record) {
  TraceCall(std::string(routine) + " " + ReadRecordText(record.MsgID, sizeof record.MsgID) + " " + record.MsgType +
            " " + ReadRecordText(record.MsgText, sizeof record.MsgText));
}

}  // namespace

extern "C" {

// The count is set to 0 before the status check, so a caller who ignores the return code reads 0
// and not an old value.
NQ_EXPORT int32_t NQ_CALL nqCountUsrMsgs(int32_t* count) {
  return GuardedExport("nqCountUsrMsgs", [&] {
    int32_t& out = OutArgument(count);
    out = 0;
    const int result = CheckAPIStatus();
    if (result == NQ_SUCCESS) {
      TClassAPI& session = *Session();
      std::lock_guard lock(session.ModelLock);
      out = CountOf(session.UserMessageQ);
    }
    TraceCall("nqCountUsrMsgs " + std::to_string(out));
    return result;
  });
}

// Only NQ_NOT_INITIALISED ends the call early. With another failing status a valid index still
// fills the record, and that status is returned with it; a bad index replaces the status with
// NQ_INVALID_INDEX.
NQ_EXPORT int32_t NQ_CALL nqGetUsrMsg(int32_t index, TUserMessageRec* message) {
  return GuardedExportZeroing("nqGetUsrMsg", message, sizeof(TUserMessageRec), [&] {
    int result = CheckAPIStatus();
    if (result == NQ_NOT_INITIALISED) return result;
    TUserMessageRec& record = OutArgument(message);
    TClassAPI& session = *Session();
    {
      std::lock_guard lock(session.ModelLock);
      // Indexes start at 0: with three messages 0 to 2 are valid, and 3 or -1 gives a zeroed
      // record. Count and read share one lock, so the queue cannot shrink between them for code
      // that takes the same lock.
      if (index >= 0 && index < CountOf(session.UserMessageQ)) {
        CopyUserMessage(*session.UserMessageQ->ItemAt(index), record);
      } else {
        SafeZeroMemory(&record, sizeof record);
        result = NQ_INVALID_INDEX;
      }
    }
    TraceRecord("nqGetUsrMsg", record);
    return result;
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetUsrMsgByID(const char* msgID, TUserMessageRec* message) {
  return GuardedExportZeroing("nqGetUsrMsgsByID", message, sizeof(TUserMessageRec), [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      // An empty queue is answered before the caller's record is looked at, which tells "no
      // messages" apart from "no such ID".
      if (CountOf(session.UserMessageQ) == 0) return NQ_NO_DATA;
      TUserMessageRec& record = OutArgument(message);
      int result = NQ_SUCCESS;
      if (const TUserMessage* found = session.UserMessageQ->FindBySequence(CallerText(msgID, kMsgIDWidth))) {
        CopyUserMessage(*found, record);
      } else {
        SafeZeroMemory(&record, sizeof record);
        result = NQ_MESSAGE_ID_NOT_FOUND;
      }
      TraceRecord("nqGetUsrMsgByID", record);
      return result;
    });
  });
}

// Works in two locked steps with the sending between them: find the message and copy its sequence,
// send, then find it again and mark it cleared.
NQ_EXPORT int32_t NQ_CALL nqAcknowledgeUsrMsg(const char* msgID) {
  return GuardedExport("nqAcknowledgeUsrMsg", [&] {
    if (const int status = CheckAPIStatus(); status != NQ_SUCCESS) return status;
    TClassAPI& session = *Session();
    const std::string id = CallerText(msgID, kMsgIDWidth);
    TraceCall("nqAcknowledgeUsrMsg " + id);
    std::string sequence;
    {
      std::lock_guard lock(session.ModelLock);
      const TUserMessage* found = session.UserMessageQ ? session.UserMessageQ->FindBySequence(id) : nullptr;
      if (found == nullptr) return NQ_MESSAGE_ID_NOT_FOUND;
      // A copy of the text, as `found` may no longer be valid once the lock is released.
      sequence = found->Sequence;
    }
    // The host's own messages are acknowledged to it; the library's (0 and below) only cleared.
    // Sent outside the model lock; a message whose acknowledgement could not go stays pending.
    if (HostStrToInt(sequence, 0) > 0 && !SendUserMessageAcknowledgement(session, sequence)) {
      return NQ_TRANSACTION_SERVER_DOWN;
    }
    std::lock_guard lock(session.ModelLock);
    // Looked up afresh because the queue may have changed during the send. A message that has gone
    // by now is no error: the call still returns NQ_SUCCESS.
    if (TUserMessage* found = session.UserMessageQ ? session.UserMessageQ->FindBySequence(id) : nullptr) {
      found->Status = TAlertStatus::altCleared;
    }
    return NQ_SUCCESS;
  });
}

}  // extern "C"
