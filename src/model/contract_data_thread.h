// The contract data thread: reads "NorqCont.dat" after start-up and writes it after a
// download, off the caller's threads.
//
// A read parses the file without any lock into a list of its own; the contracts are merged
// into the contract queue under the model lock, by the thread or, when a thread that holds
// the model lock is waiting for the read (a lookup, a receiver), by that waiter. So the read
// never waits for a lock that its waiters hold. A write takes a snapshot of the contracts
// under the model lock and writes the file crash-safe without it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "model/streamable.h"
#include "platform/event.h"

namespace razadur {

class TModelContext;

class TContractDataThread {
 public:
  enum class Action : std::uint8_t { Unset = 0, Read = 1, Write = 2 };

  TContractDataThread(TModelContext& model, Action action);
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
  // Waits for the thread's end and joins it. A read waiting to be merged is merged here when
  // the model lock can be had (also when the caller holds it). A write waiting for the model
  // lock while the caller holds it must have been stopped first.
  void Finish();
  // Merges (or, after RequestStop, drops) a read waiting for the model lock, and ends the
  // read: ContractsReading clear, ContractsRead signalled. The caller holds the model lock.
  void MergeStaged();
  bool Finished() const { return finished_; }

 private:
  struct Staged {
    bool good = false;
    std::vector<std::unique_ptr<TStreamable>> contracts;
  };

  void Execute();
  void ReadContracts();
  void WriteContracts();
  // Ends the read with the staged outcome; the caller holds the model lock, or the read was
  // stopped.
  void EndRead(Staged staged, bool apply);
  // Takes the model lock, unless the thread is stopped (false) or, for a read, a waiter has
  // merged meanwhile (false).
  bool TakeModelLock();

  TModelContext& model_;
  const Action action_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  platform::Event wake_{true, false};
  std::mutex stagedLock_;
  std::optional<Staged> staged_;
  bool readEnded_ = false;  // under stagedLock_
  std::int32_t startCount_ = 0;
};

// Starts reading "NorqCont.dat": ContractsReading is set before the thread starts. Single
// threaded start-up only.
void StartContractDataRead(TModelContext& model);
// Finishes the previous thread (stopping a write of it that has not begun) and starts
// writing "NorqCont.dat": ContractsWriting is set before the thread starts. The caller holds
// the model lock or is the only thread using the model.
void StartContractDataWrite(TModelContext& model);
// While the contract file is being read, waits up to `limit`, waking when the session ends;
// a waiter that can take the model lock merges the read itself. True when no read is in
// progress any more.
bool WaitForContractsRead(TModelContext& model, std::chrono::milliseconds limit);

}  // namespace razadur
