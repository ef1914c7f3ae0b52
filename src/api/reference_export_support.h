// What the reference-data exports share: the status check and the model lock around each
// call, the widths of the names they read, out-argument checks and the call trace.
#pragma once

#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "api/export_guard.h"
#include "base/caller_text.h"
#include "base/debug_switches.h"
#include "base/trace.h"
#include "model/contract_queue.h"
#include "session/session.h"

namespace razadur {

inline constexpr std::size_t kNameWidth = 11;
inline constexpr std::size_t kAccountWidth = 21;
inline constexpr std::size_t kContractDateWidth = 51;

// A missing out-argument fails the call (99) instead of crashing it.
template <class T>
T& OutArgument(T* pointer) {
  if (pointer == nullptr) throw std::invalid_argument("nil argument");
  return *pointer;
}

inline void TraceCall(std::string_view text) {
  if (DebugOn(kTraceAppCalls)) TraceLine(text);
}

// Runs the body with the session under its model lock once the session and logon checks pass.
template <class Body>
int WithLoggedOnSession(Body&& body) {
  if (const int status = CheckAPIStatus(); status != NQ_SUCCESS) return status;
  TClassAPI& session = *Session();
  std::lock_guard lock(session.ModelLock);
  return body(session);
}

struct CallerContractNames {
  std::string exchange;
  std::string commodity;
  std::string date;
};

inline CallerContractNames ReadNames(const char* exchange, const char* commodity, const char* date) {
  return {CallerText(exchange, kNameWidth), CallerText(commodity, kNameWidth), CallerText(date, kContractDateWidth)};
}

// Runs the body under the model lock with the named contract (nullptr when unknown), once
// the session checks pass. The look-up answers at once for a contract that is present; only a
// missing one waits while the contract file is being read.
template <class Body>
int WithNamedContract(const CallerContractNames& names, Body&& body) {
  if (const int status = CheckAPIStatus(); status != NQ_SUCCESS) return status;
  TClassAPI& session = *Session();
  std::lock_guard lock(session.ModelLock);
  TContractItem* contract =
      session.ContractQ ? session.ContractQ->GetContractItem(names.exchange, names.commodity, names.date) : nullptr;
  return body(session, contract);
}

// As WithNamedContract for the exports that answer 10 for an empty contract queue before
// any look-up, so that they never wait for a contract file being read.
template <class Body>
int WithNamedContractOfQueue(const CallerContractNames& names, Body&& body) {
  if (const int status = CheckAPIStatus(); status != NQ_SUCCESS) return status;
  TClassAPI& session = *Session();
  std::lock_guard lock(session.ModelLock);
  if (!session.ContractQ || session.ContractQ->Count() == 0) return NQ_NO_DATA;
  return body(session, session.ContractQ->GetContractItem(names.exchange, names.commodity, names.date));
}

// The item count of a queue that may not exist yet.
template <class Queue>
std::int32_t CountOf(const Queue& queue) {
  return queue ? queue->Count() : 0;
}

}  // namespace razadur
