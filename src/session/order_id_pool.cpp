// The order-ID pool: IDs the host hands out in advance, and local "N" IDs while it is empty.
#include <memory>
#include <mutex>

#include "session/session.h"
#include "base/callback_builders.h"
#include "base/debug_switches.h"
#include "base/trace.h"
#include "link/host_requests.h"
#include "link/link_services.h"
#include "link/order_messages.h"
#include "model/order_item.h"
#include "model/order_queue.h"
#include "razadur.h"
#include "session/order_changes.h"

namespace razadur {
namespace {

// Fewer pre-allocated IDs than this asks the host for more.
constexpr std::int32_t kOrderIDLowWater = 6;
// The host has said it hands out no IDs.
constexpr int kNoHostIDs = 1;
// A request for IDs is outstanding.
constexpr int kRequestPending = 2;

constexpr std::string_view kCheckRoutine = "TClassAPI.CheckPreAllocatedOrderIDs";

void AddOrderID(TOrderIDQ& list, std::string_view id) {
  auto item = std::make_unique<TPreAllocatedOrderID>();
  item->OrderID = id;
  list.AddItem(std::move(item));
}

// Whether a request for more IDs is due; marks it pending. The caller holds OrderIDLock.
// A host that has said it hands out no IDs is not asked again until the next connection
// resets the state: asking at once would overwrite its answer with "pending".
bool ClaimOrderIDRequest(TClassAPI& session) {
  if (session.PreAllocatedOrderIDs.Count() >= kOrderIDLowWater) return false;
  const int state = session.OrderIDRequestState;
  if (state == kRequestPending || state == kNoHostIDs) return false;
  session.OrderIDRequestState = kRequestPending;
  return true;
}

// Sends the request outside OrderIDLock, which stays a leaf lock.
void SendOrderIDRequest(TClassAPI& session) {
  TraceRoutine(RingLevel::Start, kCheckRoutine, "Started");
  try {
    TMOrderIDsRequest request;
    TFrameBuffer frame;
    if (request.FillBuffer(frame)) {
      SendFrame(session, TPriceSource::psHost, FrameKind::Ordinary, frame);
    }
  } catch (const std::exception& error) {
    LogThreadException("TClassAPI", &error);
  }
  TraceRoutine(RingLevel::Exit, kCheckRoutine, "Finished");
}

// An order that waited under a local ID now has the host's: the orders still waiting that
// name it as their batch or parent name the host's ID, as does the order's own batch, so
// that none goes out naming an ID the host never saw. Called with both locks held.
void RenameWaitingReferences(TClassAPI& session, TOrderItem& renamed, const std::string& local,
                             const std::string& host) {
  if (renamed.BatchID == local) renamed.BatchID = host;
  for (std::int32_t i = 0; i < session.QueuedOrderIDs.Count(); ++i) {
    TOrderItem* waiting = session.OrderQ->GetCurrentOrder(session.QueuedOrderIDs.ItemAt(i)->OrderID);
    if (waiting == nullptr) continue;
    if (waiting->BatchID == local) waiting->BatchID = host;
    if (waiting->ParentID == local) waiting->ParentID = host;
  }
}

void OrderLogLine(const std::string& text) {
  if (DebugOn(kGenerateOrderLog)) TraceLine(text);
}

}  // namespace

std::string TClassAPI::GetNewOrderID() {
  TraceRoutine(RingLevel::Start, "TClassAPI.GetNewOrderID", "Started");
  std::string id;
  bool request = false;
  {
    std::lock_guard lock(OrderIDLock);
    if (PreAllocatedOrderIDs.Count() > 0) {
      id = PreAllocatedOrderIDs.ItemAt(0)->OrderID;
      PreAllocatedOrderIDs.Delete(0);
    } else if (OrderIDRequestState != kNoHostIDs) {
      LocalOrderCounter += 1;
      id = "N" + std::to_string(LocalOrderCounter);
      AddOrderID(QueuedOrderIDs, id);
    }
    request = ClaimOrderIDRequest(*this);
  }
  if (request) SendOrderIDRequest(*this);
  TraceRoutine(RingLevel::Exit, "TClassAPI.GetNewOrderID", "Finished");
  return id;
}

void TClassAPI::ClearNewOrderIDs() {
  std::lock_guard lock(OrderIDLock);
  PreAllocatedOrderIDs.Clear();
}

void TClassAPI::AddPreAllocatedOrderID(std::string_view id) {
  std::lock_guard lock(OrderIDLock);
  AddOrderID(PreAllocatedOrderIDs, id);
}

void TClassAPI::SetOrderIDRequestState(int state) { OrderIDRequestState = state; }

void TClassAPI::CheckPreAllocatedOrderIDs() {
  bool request = false;
  {
    std::lock_guard lock(OrderIDLock);
    request = ClaimOrderIDRequest(*this);
  }
  if (request) SendOrderIDRequest(*this);
}

void TClassAPI::CheckQueuedSQTVOrders(int granted) {
  RingScope ring("TClassAPI.CheckQueuedSQTVOrders");
  TOrderSends sends;
  {
    std::lock_guard model(ModelLock);
    std::lock_guard ids(OrderIDLock);
    while (QueuedOrderIDs.Count() > 0 && PreAllocatedOrderIDs.Count() > 0) {
      const std::string local = QueuedOrderIDs.ItemAt(0)->OrderID;
      TOrderList* history = OrderQ ? OrderQ->FindOrderList(local, false) : nullptr;
      if (history == nullptr || history->CurrentOrder() == nullptr) {
        OrderLogLine("Queued order " + local + " NOT found in orderq");
        QueuedOrderIDs.Delete(0);
        continue;
      }
      // An order closed here meanwhile (its exchange closed, its contract expired) is over for
      // the caller: it never goes out, and the host's ID stays for the next order.
      if (IsFinalOrderStatus(history->CurrentOrder()->OrderStatus)) {
        OrderLogLine("Queued order " + local + " was closed before it was sent");
        QueuedOrderIDs.Delete(0);
        continue;
      }
      OrderLogLine("Queued order " + local + " WAS found in orderq");
      const std::string host = PreAllocatedOrderIDs.ItemAt(0)->OrderID;
      history = OrderQ->RenameHistory(*history, host);
      QueuedOrderIDs.Delete(0);
      PreAllocatedOrderIDs.Delete(0);
      OrderLogLine("OrderID :" + local + ": assigned to :" + host);
      TOrderItem& current = *history->CurrentOrder();
      RenameWaitingReferences(*this, current, local, host);
      auto message = std::make_unique<TMSQTVSendOrder>();
      message->BuildOrder(kNewOrderCode, current, *OrderMessages);
      sends.Add(std::move(message));
      // Queued before the host can answer, so the caller's callbacks follow the order's states.
      QueueOrderCallback(nqOrder, current.ID, local, static_cast<std::uint8_t>(current.OrderStatus),
                         current.OFSeqNumber);
    }
    // The host hands out no IDs: the orders still waiting are refused, each with its callback.
    if (OrderIDRequestState == kNoHostIDs && QueuedOrderIDs.Count() > 0) {
      for (std::int32_t i = 0; i < QueuedOrderIDs.Count(); ++i) {
        const std::string& local = QueuedOrderIDs.ItemAt(i)->OrderID;
        TOrderItem* current = OrderQ ? OrderQ->GetCurrentOrder(local) : nullptr;
        if (current == nullptr || IsFinalOrderStatus(current->OrderStatus)) continue;
        current->OrderStatus = TOrderStatus::osRejected;
        if (current->History() != nullptr) OrderQ->Recount(*current->History());
        QueueOrderCallback(nqOrder, current->ID, current->ID, static_cast<std::uint8_t>(current->OrderStatus),
                           current->OFSeqNumber);
      }
      QueuedOrderIDs.Clear();
    }
  }
  // No lock is held while the throttle may make this thread wait.
  sends.SendAll(*OrderMessages, ThrottleWait::Allowed);
  if (granted > 0) CheckPreAllocatedOrderIDs();
}

}  // namespace razadur
