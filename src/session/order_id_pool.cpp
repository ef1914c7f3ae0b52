// The order-ID pool: IDs the host hands out in advance, and local "N" IDs while it is empty.
#include <mutex>

#include "session/session.h"
#include "base/trace.h"
#include "link/host_requests.h"
#include "link/link_services.h"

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

}  // namespace razadur
