/*
 * Keeps the trader's messages in a sorted list whose key is made from the sequence text. GetKey
 * and FindBySequence both go through MakeKey, so a search builds the same key as the stored item.
 */
#include "model/user_message_queue.h"

#include "base/number_text.h"

namespace razadur {
namespace {

constexpr std::size_t kKeyWidth = 20;

}  // namespace

const PropertyTable& TUserMessage::Properties() const {
  static const PropertyTable table(&TStreamable::Properties(),
                                   {
                                       FieldProperty<&TUserMessage::Sequence>("Sequence"),
                                       FieldProperty<&TUserMessage::Content>("Content"),
                                       FieldProperty<&TUserMessage::IsAlert, 0, kMaxUserMessageFlag>("IsAlert"),
                                       FieldProperty<&TUserMessage::Status, 0, kMaxUserMessageFlag>("Status"),
                                   });
  return table;
}

TUserMessageQ::TUserMessageQ()
    : TTypedIndexList<TUserMessage>("User Messages", "TUserMessageQ", std::make_unique<TUserMessage>(), true) {
  SetSorted(true);
}

// Emptied while the object is still a TUserMessageQ; in the base destructor a virtual call no
// longer reaches GetKey here.
TUserMessageQ::~TUserMessageQ() { Clear(); }

std::string TUserMessageQ::MakeKey(std::string_view sequence) {
  const std::string_view trimmed = TrimView(sequence);
  // The size test comes first because the unsigned subtraction would wrap for a longer text. "-1"
  // gets 18 zeros in front, a text of 25 characters none.
  std::string key(trimmed.size() < kKeyWidth ? kKeyWidth - trimmed.size() : 0, '0');
  key += trimmed;
  return key;
}

std::string TUserMessageQ::GetKey(const TStreamable& item) const {
  return MakeKey(static_cast<const TUserMessage&>(item).Sequence);
}

TUserMessage* TUserMessageQ::FindBySequence(std::string_view sequence) const {
  return ItemByKey(MakeKey(sequence));
}

}  // namespace razadur
