/*
 * Translates a queued user message into the caller's fixed-width record, turning its two
 * enumerations into single letters.
 */
#include "api/user_message_records.h"

#include "base/record_text.h"
#include "model/user_message_queue.h"

namespace razadur {
namespace {

// A value without a letter of its own gives a blank, so the caller's field holds a printable
// character even then.
char MsgTypeOf(TAlert alert) {
  switch (alert) {
    case TAlert::alNormal: return 'N';
    case TAlert::alAlert: return 'A';
    case TAlert::alSuppress: return 'S';
    default: return ' ';
  }
}

char StatusOf(TAlertStatus status) {
  switch (status) {
    case TAlertStatus::altPending: return 'P';
    case TAlertStatus::altCleared: return 'C';
    default: return ' ';
  }
}

}  // namespace

void CopyUserMessage(const TUserMessage& message, TUserMessageRec& record) {
  WriteRecordText(record.MsgID, message.Sequence);
  WriteRecordText(record.MsgText, message.Content);
  record.MsgType = MsgTypeOf(message.IsAlert);
  record.Status = StatusOf(message.Status);
}

}  // namespace razadur
