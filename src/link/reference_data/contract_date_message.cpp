/*
 * Applies contract-date messages to the session's contract queue. Receive reads the fixed-width
 * form, which adds or deletes; ProcessFields reads the tagged form, which adds, updates or reports
 * a delete, and Prefetch may run ahead of it on the same names. A contract takes its commodity
 * from a shared template, found or made first, and holds its own values as deltas against it. The
 * queue is sorted by a key that those values can change, so an update compares keys before it
 * touches the stored contract. The work on the lists runs under ModelLock.
 */
#include <mutex>

#include "base/callback_builders.h"
#include "base/debug_switches.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/contract_field_source.h"
#include "link/reference_data/reference_common.h"
#include "link/reference_data/reference_messages.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/contract_template.h"
#include "razadur.h"

namespace razadur {
namespace {

// The leg number ends an add: 74 + 4 = 78. A delete stops after the contract date: 24 + 50 = 74.
constexpr int kContractAddLength = 78;
constexpr int kContractDeleteLength = 74;
constexpr std::int32_t kMaxLegNumber = 16;

// Used for traces: "E", "C" and "D" give E\C\D, and an empty date leaves a trailing backslash.
std::string NamesText(std::string_view exchange, std::string_view commodity, std::string_view date) {
  std::string text(exchange);
  text.append("\\").append(commodity).append("\\").append(date);
  return text;
}

// The template of the legacy form, which carries no contract type and no values: it only
// ties the contract to its commodity, so the contract is keyed and found by its names.
TContractTemplate* LegacyTemplate(TLinkSession& session, TCommodity& commodity) {
  // The contract type in the key is empty, so the legacy contracts of one commodity share a single
  // template.
  const std::string key = TContractTemplateList::MakeKey(commodity.ExchangeName(), commodity.Name, "");
  if (TContractTemplate* found = session.ContractTemplates->ItemByKey(key)) return found;
  auto created = std::make_unique<TContractTemplate>();
  created->commodity = &commodity;
  // Taken before the move; the pointer stays good as the list then owns the object, and it is not
  // returned when the list refuses it.
  TContractTemplate* added = created.get();
  if (!session.ContractTemplates->AddItem(std::move(created)).inserted) return nullptr;
  return added;
}

// The template of ("Ex", "C", "X1"), made from the message when absent; nullptr when the
// commodity is unknown.
TContractTemplate* HostTemplate(TLinkSession& session, const TFieldsList& fields, const TMContractDate::Names& names) {
  const std::string_view type = names.type;
  // A template that exists is returned as it is; the values in the message do not alter it, since
  // other contracts may use it too.
  if (TContractTemplate* found = session.ContractTemplates->Find(names.exchange, names.commodity, type)) return found;
  TCommodity* commodity = session.CommodityQ->Find(names.exchange, names.commodity);
  if (commodity == nullptr) {
    TraceDebugging("ContractDate: unknown commodity " + NamesText(names.exchange, names.commodity, ""));
    return nullptr;
  }
  auto created = std::make_unique<TContractTemplate>();
  created->commodity = commodity;
  created->expiryDate = fields.GetFieldValue("XD", 0);
  created->lastTrade = fields.GetFieldValue("LT", 0);
  created->margin = fields.GetFieldValue("Mar", 0);
  // The count is tested first so that an absent tag leaves the template's own default in place
  // instead of overwriting it.
  if (fields.FieldCount("ETe") > 0) created->ESATemplate = FirstChar(fields.GetFieldValue("ETe", 0));
  created->marketReference = fields.GetFieldValue("MkR", 0);
  if (fields.FieldCount("TSz") > 0) created->TickSize = HostStrToFloat(fields.GetFieldValue("TSz", 0), 0);
  if (fields.FieldCount("TPP") > 0) created->TicksPerPoint = HostStrToInt(fields.GetFieldValue("TPP", 0), 0);
  created->ContractType = type;
  created->lnExchange = fields.GetFieldValue("lnEx", 0);
  created->lnCommodity = fields.GetFieldValue("lnC", 0);
  created->lnContract = fields.GetFieldValue("lnCD", 0);
  TContractTemplate* added = created.get();
  if (!session.ContractTemplates->AddItem(std::move(created)).inserted) return nullptr;
  return added;
}

// "TPP" must be a whole number when present; checked before anything is made.
bool TicksPerPointReadable(const FieldsListContractSource& source) {
  if (source.FieldCount(ContractTag::TPP) == 0) return true;
  return ReadHostInt(source.FieldText(ContractTag::TPP, 0)).has_value();
}

void ApplyIdentity(TLinkSession& session, TContractItem& contract, const TFieldsList& fields, bool keepUUID) {
  ApplyActRule(contract, fields);
  const std::string_view uuid = fields.FieldView("GUID", 0);
  // An update without a GUID keeps the UUID the contract has. For a new contract the empty value
  // is set and registered as absent.
  if (keepUUID && uuid.empty()) return;
  contract.SetUUID(uuid);
  RegisterItemUUID(session, contract, !uuid.empty());
}

// An update of a stored contract: its template and deltas are replaced in place, so every
// list that holds the contract keeps holding it; the main list moves it when its sort key
// changed. False when another contract holds the new key.
bool UpdateStoredContract(TLinkSession& session, TContractItem& stored, TContractTemplate& contractTemplate,
                          const TFieldsList& fields, const FieldsListContractSource& source) {
  // A scratch contract that takes the new values, so that the new key can be worked out while the
  // stored one is still unchanged.
  TContractItem incoming;
  incoming.ContractDateName = stored.ContractDateName;
  incoming.SetDeltas(source, &contractTemplate);
  // Must be read before the template and deltas are replaced, as the key is drawn from the
  // contract's current values.
  const std::string oldKey = session.ContractQ->GetKey(stored);
  const std::string newKey = session.ContractQ->GetKey(incoming);
  // An unchanged key is skipped, because the contract finding its own key in the queue is no
  // conflict.
  if (newKey != oldKey && session.ContractQ->KeyExists(newKey)) {
    TraceLine("ContractDate update refused, key held by another contract: " + stored.GetDisplayName());
    return false;
  }
  stored.ContractTemplate = &contractTemplate;
  stored.DeltaList().CopyFrom(incoming.DeltaList());
  // Follows the change directly: until then the contract stands in the queue at the place of its
  // old key.
  if (newKey != oldKey) session.ContractQ->Reposition(&stored);
  ApplyIdentity(session, stored, fields, true);
  return true;
}

}  // namespace

// Code 83 deletes; any other code is taken as an add. A contract already stored is left unchanged
// by an add.
void TMContractDate::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMContractDate.Receive");
  TLinkSession* session = &session_;
  const FixedReader reader(buffer, length);
  const std::int32_t code = FixedMessageCode(reader);
  if (!session->ContractQ || !session->CommodityQ ||
      !HasFixedLength(reader, code == 83 ? kContractDeleteLength : kContractAddLength, "TMContractDate")) {
    return;
  }
  const std::string exchange = reader.trimmed(4, 10);
  const std::string commodityName = reader.trimmed(14, 10);
  const std::string date = reader.trimmed(24, 50);
  if (exchange.empty() || commodityName.empty() || date.empty()) return;
  std::lock_guard lock(session->ModelLock);
  TContractItem* contract = session->ContractQ->GetContractItem(exchange, commodityName, date);
  const std::string legText = reader.text(74, 4);
  // The fields from 78 on are read for this trace and stored nowhere. The five ids stand at 104,
  // 114, 124, 134 and 144, each 10 wide.
  if (DebugOn(kDebugging)) {
    std::string ids;
    for (int i = 0; i < 5; ++i) {
      if (i > 0) ids += ", ";
      ids += reader.trimmed(104 + i * 10, 10);
    }
    TraceLine("ContractDate: " + NamesText(exchange, commodityName, date) + "\r\n  Leg Number: " + legText +
              "\r\n  Expiry Date: " + reader.text(78, 8) + "\r\n  Last Trade Date: " + reader.text(86, 8) +
              "\r\n  Margin Required: " + reader.text(94, 10) + "\r\n  Ext ID: " + ids);
  }
  if (code == 83) {
    if (contract == nullptr) return;
    // The names are copied while the contract is still queued, and the callback is built from the
    // copies.
    const std::string exchangeName = contract->ExchangeStr();
    const std::string commodity = contract->CommodityStr();
    const std::string name = contract->ContractDateName;
    // The removed contract is kept alive among the retired items, since other objects may still
    // point at it.
    session->RetiredItems.Keep(session->ContractQ->Remove(contract));
    // Unlike the callback for an add, this one is queued during a download too.
    QueueContractCallback(nqContractDeleted, ContractNames{exchangeName, commodity, name});
    return;
  }
  const std::int32_t leg = HostStrToInt(legText, 0);
  // Legs 1 to 16 are accepted; 0 and 17 are traced and refused.
  if (leg < 1 || leg > kMaxLegNumber) {
    TraceLine("Invalid Leg Number: " + Trim(legText) + " for " + exchange + " \\ " + commodityName + " \\ " + date);
    return;
  }
  // Further legs of a stored contract end here, as this form has nothing more to give it.
  if (contract != nullptr) return;
  TCommodity* commodity = session->CommodityQ->Find(exchange, commodityName);
  if (commodity == nullptr) return;
  TContractTemplate* contractTemplate = LegacyTemplate(*session, *commodity);
  if (contractTemplate == nullptr) return;
  auto created = std::make_unique<TContractItem>();
  created->ContractDateName = date;
  created->ContractTemplate = contractTemplate;
  TContractItem* added = created.get();
  // The template and date are set before this call because the queue finds its place for the
  // contract from them.
  if (!session->ContractQ->Add(std::move(created)).inserted) return;
  commodity->AddOwner(added);
  // Leg 1 announces the contract. If leg 2 arrives first, it creates the contract silently, and
  // the later leg 1 returns above without a callback.
  if (leg == 1 && !IsDownloading(*session)) added->QueueCallback(nqContractAdded);
}

// Looks the names up once for both Prefetch and ProcessFields. ProcessFields must get the Names
// made from the same fields, as it reads its other values from the list itself.
TMContractDate::Names::Names(const TFieldsList& fields)
    : exchange(fields.FieldView("Ex", 0)),
      commodity(fields.FieldView("C", 0)),
      date(fields.FieldView("CD", 0)),
      type(fields.FieldView("X1", 0)),
      expiry(fields.FieldView("XD", 0)) {}

// Changes no contract and returns nothing; ProcessFields makes its own lookup, so a wrong guess
// here does not affect the result.
void TMContractDate::Prefetch(TLinkSession& session, const Names& names) {
  if (!session.ContractQ) return;
  std::lock_guard lock(session.ModelLock);
  session.ContractQ->ByName().Prefetch(names.exchange, names.commodity, names.date);
  // The main key as the contract will most likely have it: the names as sent, its own expiry.
  if (!names.expiry.empty()) {
    // The expiry is cut to its first 8 characters, so one of 14 loses the last 6 and a shorter one
    // is taken whole.
    session.ContractQ->PrefetchAdd(names.exchange, names.commodity, names.type, names.expiry.substr(0, 8),
                                   names.date);
  }
}

// Codes 3658 and 3659 add or update, 3660 reports a delete, and others are ignored. Whether a
// contract is added or updated depends on its being in the queue, not on which of the two codes
// came.
void TMContractDate::ProcessFields(const TFieldsList& fields, const Names& names) {
  RingScope ring("TMContractDate.ProcessFields");
  TLinkSession* session = &session_;
  if (!session->ContractQ || !session->CommodityQ || !session->ContractTemplates) return;
  const std::int32_t code = HostMessageCode(fields);
  const std::string_view exchange = names.exchange;
  const std::string_view commodityName = names.commodity;
  const std::string_view date = names.date;
  if (exchange.empty() || commodityName.empty() || date.empty()) {
    TraceDebugging("ContractDate message without its names, ignored");
    return;
  }
  // Held to the end, so that `stored` stays valid while it is changed and its callback is queued.
  std::lock_guard lock(session->ModelLock);
  TContractItem* stored = session->ContractQ->GetContractItem(exchange, commodityName, date);
  if (code == 3660) {
    // The contract stays in the queue; only the caller hears of the delete.
    if (stored != nullptr && !IsDownloading(*session)) {
      stored->QueueCallback(nqContractDeleted);
      TraceDebugging("ContractDate delete: " + NamesText(stored->ExchangeStr(), stored->CommodityStr(),
                                                         stored->ContractDateName));
    }
    return;
  }
  if (code != 3658 && code != 3659) return;
  // The message's contract tags, found in one walk for every reading of them.
  const FieldsListContractSource source(fields);
  if (!TicksPerPointReadable(source)) {
    TraceLine("ContractDate: TPP is not a number (" + fields.GetFieldValue("TPP", 0) + ") for " +
              NamesText(exchange, commodityName, date) + ", message ignored");
    return;
  }
  // A template made here stays in the list even if the contract is refused further down.
  TContractTemplate* contractTemplate = HostTemplate(*session, fields, names);
  if (contractTemplate == nullptr) return;
  if (stored != nullptr) {
    // On a key conflict the stored contract keeps its old values and no callback is queued.
    if (!UpdateStoredContract(*session, *stored, *contractTemplate, fields, source)) return;
    if (!IsDownloading(*session)) {
      stored->QueueCallback(nqContractUpdate);
      TraceDebugging("ContractDate update: " + NamesText(exchange, commodityName, date));
    }
    return;
  }
  auto created = std::make_unique<TContractItem>();
  created->ContractDateName = date;
  created->ContractTemplate = contractTemplate;
  // Done before the contract is added, because the deltas can affect the key it is sorted by.
  created->SetDeltas(source, contractTemplate);
  TContractItem* added = created.get();
  // The lambda limits the list's own lock to the insertion, so it is released before the traces
  // and callbacks below. It is taken inside ModelLock; taking the two the other way round
  // elsewhere could deadlock.
  const AddResult result = [&] {
    TIndexList::ScopedLock listLock(*session->ContractQ);
    return session->ContractQ->Add(std::move(created));
  }();
  if (!result.inserted) {
    TraceLine("ContractDate refused by the queue: " + NamesText(exchange, commodityName, date));
    return;
  }
  if (TCommodity* commodity = added->Commodity()) commodity->AddOwner(added);
  // Comes after the insertion, so a refused contract never has its UUID registered.
  ApplyIdentity(*session, *added, fields, false);
  // While downloading, contracts enter the queue without a callback for each one.
  if (!IsDownloading(*session)) {
    added->QueueCallback(nqContractAdded);
    TraceDebugging("ContractDate add: " + NamesText(exchange, commodityName, date));
  }
}

}  // namespace razadur
