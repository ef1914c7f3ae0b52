/*
 * Applies queued status messages to the members of UUID groups on one background thread. Wake sets
 * pending_ and starts the thread when there is none; Execute sleeps on wake_, then takes messages
 * from the model's queue and hands each to Process, which sends its UUIDs one by one to
 * ApplyToGroup. There, stale order entries give way to current ones before the members are
 * notified. A sender must queue its message before calling Wake, or the thread may find nothing
 * and sleep again.
 */
#include "model/uuid_message_thread.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "base/trace.h"
#include "model/model_context.h"
#include "model/order_item.h"
#include "model/order_queue.h"
#include "model/uuid_messages.h"
#include "model/uuid_objects.h"

namespace razadur {
namespace {

// A stale order entry in the group gives its place to the order's current entry, which takes
// over its owners (the fills), its UUID and the groups it belongs to.
void ReplaceStaleOrderEntries(TModelContext& model, TUUIDObjectList& groups, TUUIDObject& group) {
  if (!model.OrderQ) return;
  // A copy, because ReplaceMember changes the group's owner list during the loop.
  const std::vector<TUUIDStreamable*> members = group.OwnersSnapshot();
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    auto* stale = dynamic_cast<TOrderItem*>(*it);
    if (stale == nullptr) continue;
    TOrderItem* current = model.OrderQ->GetCurrentOrder(stale->ID);
    if (current == nullptr || current == stale) continue;
    for (TUUIDStreamable* owner : stale->OwnersSnapshot()) {
      stale->RemoveOwner(owner);
      if (!current->HasOwner(owner)) current->AddOwner(owner);
    }
    current->TakeUUID(*stale);
    stale->MoveBelongsTo(*current);
    groups.ReplaceMember(group, *stale, *current);
  }
}

void ApplyToGroup(TModelContext& model, std::string_view action, std::string_view uuid) {
  // The model lock is taken before the list's lock; taking them in the opposite order elsewhere
  // could deadlock.
  std::lock_guard modelLock(model.ModelLock);
  TUUIDObjectList* groups = model.UUIDObjects.get();
  if (groups == nullptr) return;
  std::lock_guard listLock(groups->Mutex());
  TUUIDObject* group = groups->FindByUUID(uuid);
  if (group == nullptr) {
    TraceLine("Error : Invalid UUID : " + std::string(uuid));
    return;
  }
  try {
    // Keeps the group alive until the switch is done, even if its last member leaves while being
    // notified.
    TUUIDObjectList::Walk walk(*groups, *group);
    ReplaceStaleOrderEntries(model, *groups, *group);
    switch (action.empty() ? '\0' : action.front()) {
      case 'A': group->NotifyOwners(OwnerAction::Activate); break;
      case 'I': group->NotifyOwners(OwnerAction::Deactivate); break;
      case 'E': group->NotifyOwners(OwnerAction::Expire); break;
      default:
        for (std::size_t i = group->OwnerCount(); i > 0; --i) {
          TraceLine("Error actioning the UUID message \"" + std::string(action));
        }
        break;
    }
  } catch (...) {
    TraceLine("Error processing the UUID messages");
  }
}

}  // namespace

void TUUIDMessageThread::Process(TModelContext& model, const TUUIDMessage& message) {
  // The UUIDs of a list are applied in their place, before any later message, so that a
  // later message about the same item is not overtaken by an earlier one.
  TNORQToken tokens(message.UUIDs, ",");
  while (tokens.HasSeparator()) ApplyToGroup(model, message.Action, tokens.NextToken());
  // The piece after the last comma: for "a,b,c" the loop applies a and b, and c is applied here. A
  // single UUID comes straight here.
  ApplyToGroup(model, message.Action, tokens.Rest());
}

void TUUIDMessageThread::Wake() {
  {
    std::lock_guard lock(lock_);
    if (stopping_) return;
    pending_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
  }
  wake_.notify_one();
}

void TUUIDMessageThread::Stop() {
  std::thread ending;
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
    // Moved out under the lock but joined without it: Execute needs lock_ to see stopping_, so
    // joining while holding it would never end. A second Stop finds no thread to join.
    ending = std::move(thread_);
  }
  wake_.notify_one();
  if (ending.joinable()) ending.join();
}

bool TUUIDMessageThread::Started() const {
  std::lock_guard lock(lock_);
  return thread_.joinable();
}

void TUUIDMessageThread::Execute() {
  for (;;) {
    {
      std::unique_lock lock(lock_);
      wake_.wait(lock, [this] { return pending_ || stopping_; });
      if (stopping_) return;
      // Cleared before the queue is drained, so a Wake during the drain sets it again and leads to
      // another pass.
      pending_ = false;
    }
    TraceLine("Executing Message thread");
    try {
      for (;;) {
        {
          std::lock_guard lock(lock_);
          if (stopping_) return;
        }
        std::optional<TUUIDMessage> message = model_.UUIDMessages.TakeFirst();
        if (!message) break;
        Process(model_, *message);
      }
    } catch (const std::exception& error) {
      TraceLine("Error during UUIDMessageThread execution");
      LogThreadException("TUUIDMessageThread", &error);
    } catch (...) {
      TraceLine("Error during UUIDMessageThread execution");
      LogThreadException("TUUIDMessageThread", "unknown exception");
    }
  }
}

}  // namespace razadur
