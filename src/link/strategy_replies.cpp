/*
 * Takes the host's two answers to a strategy creation apart and queues them for the caller. Both
 * run the same way: ReadReply copies the tagged texts into the reply's members, then QueueReply
 * passes them on under the reply's own callback kind.
 */
#include "link/strategy_replies.h"

#include "base/callback_builders.h"
#include "base/trace.h"
#include "link/tag_value_fields.h"
#include "razadur.h"

namespace razadur {
namespace {

// The four texts both replies share, then the one of its own.
template <class Reply>
void ReadReply(Reply& reply, const TFieldsList& fields, std::string& result, std::string_view resultTag) {
  // result refers to a member of the same reply, CDG or Txt, so this fills the whole object.
  reply.Usr = fields.GetFieldValue("Usr", 0);
  reply.Ex = fields.GetFieldValue("Ex", 0);
  reply.C = fields.GetFieldValue("C", 0);
  reply.CD = fields.GetFieldValue("CD", 0);
  result = fields.GetFieldValue(resultTag, 0);
}

template <class Reply>
void QueueReply(std::int32_t kind, const Reply& reply, const std::string& result) {
  // The fifth text is the new contract date or the refusal reason; kind tells which.
  QueueStrategyCallback(kind, StrategyTexts{reply.Usr, reply.Ex, reply.C, reply.CD, result});
}

}  // namespace

void TStrategyCreateSuccess::ReceiveFields(const TFieldsList& fields) {
  RingScope scope("TStrategyCreateSuccess.ReceiveFields");
  ReadReply(*this, fields, CDG, "CDG");
  QueueReply(nqStrategyCreateSuccess, *this, CDG);
}

void TStrategyCreateFailure::ReceiveFields(const TFieldsList& fields) {
  RingScope scope("TStrategyCreateFailure.ReceiveFields");
  ReadReply(*this, fields, Txt, "Txt");
  QueueReply(nqStrategyCreateFailure, *this, Txt);
}

}  // namespace razadur
