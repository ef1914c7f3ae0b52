// What the queues and items of the object model reach around them: the other queues, the
// model lock, the contract file's thread and events, and the few flags of the session they
// read. The session is one; queues and items find it through CurrentModel(), which the session
// sets for its life, and never see the rest of the session.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "model/retired_items.h"
#include "model/subscriptions.h"
#include "model/uuid_message_thread.h"
#include "model/uuid_messages.h"
#include "platform/event.h"
#include "platform/replace_file.h"

namespace razadur {

class TCommodityQ;
class TContractDataThread;
class TContractQ;
class TContractTemplateList;
class TExchangeQ;
class TExchangeRateQ;
class TFillQ;
class ModelPositions;
class TMarginRatingQ;
class OrderContext;
class TOrderQ;
class TOrderTypeQ;
class TReportQ;
class TReportTypeQ;
class TTraderAccountQ;
class TUserLogonQ;
class TUserMessageQ;
class TUUIDObjectList;

class TModelContext {
 public:
  TModelContext();
  virtual ~TModelContext();
  TModelContext(const TModelContext&) = delete;
  TModelContext& operator=(const TModelContext&) = delete;

  // The object model lock (see the lock order of the session).
  std::recursive_mutex ModelLock;

  // A download is under way: contract dates are neither traced nor announced one by one.
  std::atomic<bool> Downloading{false};
  // The session is ending; EndingEvent wakes every long wait of its threads at once.
  std::atomic<bool> Ending{false};
  platform::Event EndingEvent{true, false};
  // A save of this session failed: the previous data files stay and "logon.dat" is not
  // written, so the next logon asks for a full download.
  std::atomic<bool> DeleteDataFiles{false};
  // The age a changed price takes (nqSetPriceAgeCounter).
  std::atomic<std::uint8_t> PriceAgeCounter{0};

  // Contract file events: automatic reset, initially signalled.
  platform::Event ContractsRead{false, true};
  platform::Event ContractsSaved{false, true};
  // A contract file read has staged what it read for the first thread to take the model
  // lock for it; cleared at the start of each read.
  std::atomic<bool> ContractsStaged{false};

  // Items a delete message took out of their queue; freed after every queue.
  TRetiredItems RetiredItems;
  // Price, market and broadcast subscriptions; the queues take their leaving items off it, so
  // it outlives them.
  TSubscriptions Subscriptions;
  // What the fill queue and the positions read of the model; outlives the fill queue.
  std::unique_ptr<ModelPositions> PositionModel;
  // Object model queues. Declared so that the contract queue is freed first, while the
  // commodities, templates and accounts it unlinks from still exist.
  std::unique_ptr<TExchangeQ> ExchangeQ;
  std::unique_ptr<TCommodityQ> CommodityQ;
  std::unique_ptr<TOrderTypeQ> OrderTypeQ;
  std::unique_ptr<TContractTemplateList> ContractTemplates;
  std::unique_ptr<TTraderAccountQ> TraderAccountQ;
  std::unique_ptr<TExchangeRateQ> ExchangeRateQ;
  std::unique_ptr<TMarginRatingQ> MarginRatingQ;
  std::unique_ptr<TContractQ> ContractQ;
  // Freed before the contracts its fills refer to.
  std::unique_ptr<TFillQ> FillQ;
  // What the order queue reaches of the session (set by the session); outlives the queue.
  std::unique_ptr<OrderContext> OrderModel;
  // Every order's history, with the failure watch lists. Freed before the contracts, the
  // accounts and the order types that its entries point at.
  std::unique_ptr<TOrderQ> OrderQ;
  std::unique_ptr<TUserMessageQ> UserMessageQ;
  std::unique_ptr<TReportQ> ReportQ;
  std::unique_ptr<TReportTypeQ> ReportTypeQ;
  std::unique_ptr<TUserLogonQ> UserLogonQ;
  // True while the contract data thread reads, or writes, the contract file.
  std::atomic<bool> ContractsReading{false};
  std::atomic<bool> ContractsWriting{false};
  // The thread reading or writing the contract file; replaced under the model lock, ended
  // before the contract queue is freed.
  std::unique_ptr<TContractDataThread> ContractDataThread;
  // The UUID groups of the items the host reported; freed before the queues, so that the
  // items going with them need not leave it one by one.
  std::unique_ptr<TUUIDObjectList> UUIDObjects;
  // Object-status messages waiting for the UUID message thread.
  TUUIDMessageQ UUIDMessages;
  // Tests: cuts short the data-file writes, as a killed process or a full disk would. Set
  // before the write starts; empty in use.
  platform::ReplaceFileFault FileWriteFault;

  // The strategy-access right of the logon (contract dates of restricted strategy types are
  // tradable with it).
  virtual bool StrategyAccessGranted() const = 0;
  // The option-margin right of the logon (positions of option contracts follow its rules).
  virtual bool OptionMarginGranted() const = 0;
  // The contract file gave no contracts: the local data cannot spare a full download.
  virtual void ContractFileUnusable() = 0;

  // Last, so that it stops before anything it reaches is freed; the session stops it first.
  TUUIDMessageThread UUIDMessageThread{*this};
};

// The model of the session, or nullptr when there is none.
TModelContext* CurrentModel();
// Set by the session as it becomes the session, cleared as it ends.
void SetCurrentModel(TModelContext* model);

}  // namespace razadur
