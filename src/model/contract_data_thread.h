// The contract data thread: reads "NorqCont.dat" after start-up and writes it after a
// download, off the caller's threads.
//
// A read parses the file without any lock into a list of its own and hands it over once:
// it merges the list into the contract queue when the model lock is free at that moment,
// else it leaves it staged for the first thread to take the model lock for it (a waiter for
// the read, a lookup, the heartbeat). So a read never waits for the model lock, and may be
// joined by a thread that holds it. A write takes the model lock for a snapshot of the
// contracts and writes the file crash-safe without it; it is joined only by its successor
// or at the session's end, never under the model lock. Each thread first finishes the one
// it replaced, so reads and writes of the file keep their order.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "model/index_list.h"
#include "model/streamable.h"

namespace razadur {

class TModelContext;

class TContractDataThread {
 public:
  enum class Action : std::uint8_t { Unset = 0,
                                     Read = 1,
                                     Write = 2 };

  // `previous`, when given, is finished by the new thread before it begins.
  TContractDataThread(TModelContext& model, Action action, std::unique_ptr<TContractDataThread> previous = nullptr);
  // Finishes the thread (see Finish).
  ~TContractDataThread();
  TContractDataThread(const TContractDataThread&) = delete;
  TContractDataThread& operator=(const TContractDataThread&) = delete;

  Action GetAction() const { return action_; }
  void Start();
  // A read drops what it has read; a write that has not taken its snapshot writes nothing
  // and leaves the file as it is (a newer write follows). Safe under the model lock. The end
  // of the session stops neither: a write completes unless a newer one supersedes it.
  void RequestStop();
  // A newer write replaces this one: it stops as RequestStop has it, and leaves ContractsWriting
  // and ContractsSaved to the newer one. The caller holds the model lock.
  void Supersede();
  // Joins the thread, then merges (or, stopped, drops) a read still staged, taking the model
  // lock for it. A read may be finished under the model lock; a write may not.
  void Finish();
  // Merges (or, after RequestStop, drops) a read staged for the model lock, and ends the
  // read: ContractsReading clear, ContractsRead signalled. The caller holds the model lock.
  void MergeStaged();
  // Stops and finishes the read of this thread, or of the thread it replaced: nothing it read
  // is merged any more, and it looks nothing up any more. Safe under the model lock.
  void StopReads();
  bool Finished() const { return finished_; }

 private:
  struct Staged {
    bool good = false;
    // Sorted and keyed as the contract queue keys them, so that the merge makes no key.
    std::unique_ptr<TIndexList> contracts;
  };

  void Execute();
  void ReadContracts();
  void WriteContracts();
  // Ends the read with the staged outcome; the caller holds the model lock, or the read was
  // stopped.
  void EndRead(Staged staged, bool apply);
  // Ends the write: ContractsWriting clear, ContractsSaved signalled, unless a newer write has
  // superseded this one.
  void EndWrite();

  TModelContext& model_;
  const Action action_;
  std::unique_ptr<TContractDataThread> previous_;
  std::thread thread_;
  // Finish runs on the successor's thread and on the session's; one joins.
  std::mutex joinLock_;
  std::atomic<bool> stop_{false};
  bool superseded_ = false;  // under the model lock
  std::atomic<bool> finished_{false};
  std::mutex stagedLock_;
  std::optional<Staged> staged_;
  bool readEnded_ = false;  // under stagedLock_
  std::int32_t startCount_ = 0;
};

// Starts reading "NorqCont.dat": ContractsReading is set before the thread starts. Single
// threaded start-up only.
void StartContractDataRead(TModelContext& model);
// Starts writing "NorqCont.dat" once the previous thread has finished (a write of it that has
// not begun is stopped): ContractsWriting is set before the thread starts.
void StartContractDataWrite(TModelContext& model);
// While the contract file is being read, waits up to `limit` (by the session's clock), waking
// when the session ends; once the read is staged the waiter merges it (taking the model
// lock). True when no read is in progress any more.
bool WaitForContractsRead(TModelContext& model, std::chrono::milliseconds limit);
// The heartbeat's step: merges a read left staged because the model lock was taken when it
// was done.
void MergeStagedContracts(TModelContext& model);

}  // namespace razadur
