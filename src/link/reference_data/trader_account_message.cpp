/*
 * Turns a trader account message, in fixed-width or tagged-field form, into an entry of the
 * session's account queue. Both paths look the account up by name under ModelLock, update a known
 * entry in place, and otherwise fill a new one and hand it to the queue. The tagged form can also
 * delete an account, and outside a download it queues a callback after an insert or update.
 */
#include <mutex>

#include "base/callback_builders.h"
#include "base/host_numbers.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/reference_data/reference_common.h"
#include "link/reference_data/reference_messages.h"
#include "model/trader_account_queue.h"
#include "razadur.h"

namespace razadur {
namespace {

// The last field starts at 65 and is 20 wide, so a full record is 65 + 20 = 85 bytes.
constexpr int kTraderAccountLayoutLength = 85;

}  // namespace

void TMTraderAccount::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMTraderAccount.Receive");
  TLinkSession* session = &session_;
  const FixedReader reader(buffer, length);
  if (!session->TraderAccountQ ||
      !HasFixedLength(reader, kTraderAccountLayoutLength, "TMTraderAccount")) {
    return;
  }
  const std::string name = reader.trimmed(4, 20);
  if (name.empty()) return;
  std::lock_guard lock(session->ModelLock);
  TTraderAccountItem* account = session->TraderAccountQ->ItemByKey(name);
  std::unique_ptr<TTraderAccountItem> created;
  if (account == nullptr) {
    created = std::make_unique<TTraderAccountItem>();
    created->TraderAccount = name;
    // The raw pointer lets new and known accounts share the assignments below; created stays the
    // owner until AddItem.
    account = created.get();
  }
  account->BackOfficeID = reader.trimmed(24, 20);
  account->Tradable = reader.at(44) == 'Y';
  account->MaxOustandingOrders = HostStrToInt(reader.trimmed(45, 10), 0);
  account->LossLimit = HostStrToInt(reader.trimmed(55, 10), 0);
  account->MarginRating = reader.text(65, 20);
  if (created) session->TraderAccountQ->AddItem(std::move(created));
  // The code only picks the word in the trace: a code 30 message for a known account still updates
  // it.
  TraceDebugging((FixedMessageCode(reader) == 30 ? "Trader Account (add): " : "Trader Account (upd): ") +
                 reader.text(4, 20) + " " + std::string(1, reader.at(44)));
}

void TMTraderAccount::ReceiveFields(const TFieldsList& fields) {
  RingScope ring("TMTraderAccount.ReceiveFields");
  TLinkSession* session = &session_;
  if (!session->TraderAccountQ) return;
  std::int32_t code = HostMessageCode(fields);
  const std::string name = fields.GetFieldValue("TA", 0);
  if (name.empty()) return;
  std::lock_guard lock(session->ModelLock);
  TTraderAccountItem* account = session->TraderAccountQ->ItemByKey(name);
  const std::string flag = fields.GetFieldValue("Flg", 0);
  if (code == 3681) {
    // An unknown account is not created for its delete. A known one leaves the queue but
    // stays alive: orders, fills and ratings still point at it.
    if (account == nullptr) return;
    session->RetiredItems.Keep(session->TraderAccountQ->Remove(account).item);
    TraceDebugging("Trader Account (Del): " + name + " " + flag);
    return;
  }
  std::unique_ptr<TTraderAccountItem> created;
  if (account == nullptr) {
    created = std::make_unique<TTraderAccountItem>();
    account = created.get();
    // Changes only the trace wording: an update for an unknown account is carried out, and traced,
    // as an insert.
    code = 3679;
  }
  account->TraderAccount = name;
  account->BackOfficeID = fields.GetFieldValue("BOF", 0);
  account->Tradable = HostStrToInt(fields.GetFieldValue("Acs", 0), 0) == 1;
  account->MaxOustandingOrders = HostStrToInt(fields.GetFieldValue("MOO", 0), 0);
  account->LossLimit = HostStrToInt(fields.GetFieldValue("LL", 0), 0);
  account->MarginRating = fields.GetFieldValue("Mar", 0);
  account->EOSFlatten = fields.GetFieldValue("Fla", 0) != "1";
  // The fields are set before this, so the queue receives the entry with its name filled in. A
  // refused insert ends here, with no callback and no trace. After a successful one, account is
  // still read below, which relies on the queue keeping the same object.
  if (created && !session->TraderAccountQ->AddItem(std::move(created)).inserted) return;
  if (!IsDownloading(*session)) {
    QueueTraderAddedCallback(nqTraderAdded, TraderAccountValues{account->TraderAccount, account->BackOfficeID,
                                                                account->Tradable, account->LossLimit});
  }
  TraceDebugging((code == 3679 ? "Trader Account (Ins): " : "Trader Account (Upd): ") + name + " " + flag);
}

}  // namespace razadur
