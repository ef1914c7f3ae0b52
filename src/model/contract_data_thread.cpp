#include "model/contract_data_thread.h"

#include <algorithm>
#include <exception>
#include <string>

#include "base/client_path.h"
#include "base/date_text.h"
#include "base/debug_switches.h"
#include "session/session.h"
#include "base/trace.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "model/data_file.h"
#include "model/index_list.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/replace_file.h"

namespace razadur {
namespace {

constexpr const char* kContractFile = "NorqCont.dat";
constexpr auto kLockPoll = std::chrono::milliseconds(1);
constexpr auto kWaitPoll = std::chrono::milliseconds(5);

std::string NowText() {
  return FormatDateTime(std::string(kShortDateFormat) + " " + std::string(kLongTimeFormat), platform::Now());
}

std::string CountText(const TClassAPI& session) {
  return std::to_string(session.ContractQ ? session.ContractQ->Count() : 0);
}

}  // namespace

TContractDataThread::TContractDataThread(TClassAPI& session, Action action) : session_(session), action_(action) {}

TContractDataThread::~TContractDataThread() { Finish(); }

void TContractDataThread::Start() {
  if (thread_.joinable()) return;
  startCount_ = session_.ContractQ ? session_.ContractQ->Count() : 0;
  thread_ = std::thread([this] { Execute(); });
}

void TContractDataThread::RequestStop() {
  stop_ = true;
  wake_.Set();
}

void TContractDataThread::Finish() {
  if (!thread_.joinable()) return;
  while (!finished_) {
    if (action_ == Action::Read && session_.ModelLock.try_lock()) {
      MergeStaged();
      session_.ModelLock.unlock();
    }
    if (!finished_) std::this_thread::sleep_for(kLockPoll);
  }
  thread_.join();
}

void TContractDataThread::Execute() {
  try {
    switch (action_) {
      case Action::Read:
        ReadContracts();
        break;
      case Action::Write:
        WriteContracts();
        break;
      case Action::Unset:
        if (DebugOn(kDebugging)) TraceLine("TContractDataThread : Action set to Unset");
        break;
    }
  } catch (const std::exception& error) {
    LogThreadException("TContractDataThread", &error);
  } catch (...) {
    LogThreadException("TContractDataThread", nullptr);
  }
  // No waiter may wait for a read or a write that has ended.
  if (action_ == Action::Read) {
    bool endedHere = false;
    {
      std::lock_guard lock(stagedLock_);
      if (!readEnded_) {
        readEnded_ = true;
        endedHere = true;
        staged_.reset();
      }
    }
    if (endedHere) {
      session_.ContractsReading = false;
      session_.ContractsRead.Set();
    }
  } else if (action_ == Action::Write && session_.ContractsWriting) {
    session_.ContractsWriting = false;
    session_.ContractsSaved.Set();
  }
  finished_ = true;
}

bool TContractDataThread::TakeModelLock() {
  for (;;) {
    if (stop_) return false;
    if (action_ == Action::Read) {
      std::lock_guard lock(stagedLock_);
      if (readEnded_) return false;
    }
    if (session_.ModelLock.try_lock()) return true;
    wake_.Wait(kLockPoll);
  }
}

void TContractDataThread::ReadContracts() {
  TraceLine("Reading Contracts Started - Current Count = " + std::to_string(startCount_) +
            ", start time : " + NowText());
  const std::string fileName = ClientFile(kContractFile);
  Staged staged;
  std::optional<TMemoryStream> stream = OpenDataFile(fileName);
  if (!stream) {
    TraceLine(fileName + " not found or unreadable");
  } else if (!HasDataFileHeader(*stream)) {
    TraceLine(fileName + " is not compatible. Deleting it...");
    platform::DeleteFile(fileName);
  } else {
    TIndexList loaded("Contract Dates", "TContractQ", std::make_unique<TContractItem>(), true);
    try {
      loaded.LoadFromStream(*stream, false, SectionPlace::First, &stop_);
      staged.good = true;
    } catch (const std::exception& error) {
      TraceLine(std::string("ContractDataThread.ReadContracts - Error loading contracts. Error: ") + error.what());
    }
    staged.contracts = loaded.TakeAll();
  }
  {
    std::lock_guard lock(stagedLock_);
    staged_ = std::move(staged);
  }
  if (TakeModelLock()) {
    std::lock_guard model(session_.ModelLock, std::adopt_lock);
    MergeStaged();
  } else {
    // Stopped: what was read is dropped without the model lock.
    std::optional<Staged> dropped;
    {
      std::lock_guard lock(stagedLock_);
      if (readEnded_) return;
      readEnded_ = true;
      dropped = std::move(staged_);
      staged_.reset();
    }
    EndRead(dropped ? std::move(*dropped) : Staged{}, false);
  }
}

void TContractDataThread::MergeStaged() {
  std::optional<Staged> staged;
  {
    std::lock_guard lock(stagedLock_);
    if (readEnded_ || !staged_) return;
    readEnded_ = true;
    staged = std::move(staged_);
    staged_.reset();
  }
  EndRead(std::move(*staged), !stop_);
}

void TContractDataThread::EndRead(Staged staged, bool apply) {
  if (apply && session_.ContractQ) {
    if (staged.good) {
      const std::int32_t added = session_.ContractQ->MergeLoaded(std::move(staged.contracts));
      TraceLine("Merged " + std::to_string(added) + " contracts from " + kContractFile);
    }
    // Without the contract file's contracts the local data cannot be used.
    if (!staged.good || session_.ContractQ->Count() == 0) {
      TraceLine(std::string(kContractFile) + " gave no contracts. The repository is invalid.");
      session_.RepositoryValid = false;
      session_.LogonSequence = -1;
    }
  }
  staged.contracts.clear();
  // A stopped read holds no model lock, so it reads no count.
  TraceLine("Reading Contracts Ended - Current Count = " + (apply ? CountText(session_) : std::string("(stopped)")) +
            ", end time : " + NowText());
  session_.ContractsReading = false;
  session_.ContractsRead.Set();
}

void TContractDataThread::WriteContracts() {
  if (DebugOn(kDebugging)) {
    TraceLine("ContractDataThread : start writing contracts to dat file");
    TraceLine("ContractDataThread : Contractitem properties: " +
              std::to_string(TContractItem().Properties().Count()));
  }
  const std::string fileName = ClientFile(kContractFile);
  TMemoryStream body;
  std::int32_t written = 0;
  bool failed = false;
  bool superseded = false;
  if (!session_.Ending) {
    if (!TakeModelLock()) {
      superseded = true;
    } else {
      std::lock_guard model(session_.ModelLock, std::adopt_lock);
      if (!session_.Ending && session_.ContractQ) {
        TraceLine("Contract(s) to write: " + CountText(session_));
        body.Write(DataFileHeaderText());
        failed = !session_.ContractQ->SaveToStream(body, SectionPlace::First);
        if (!failed) written = session_.ContractQ->Count();
      }
    }
  }
  if (superseded) {
    TraceLine("ContractDataThread.WriteContracts - superseded by a newer write");
  } else if (failed) {
    TraceLine("ContractDataThread.WriteContracts - 1 Error saving contracts. Error: a contract could not be written");
    session_.DeleteDataFiles = true;
  } else if (written > 0) {
    TraceLine("Writing " + std::to_string(written) + " contracts...");
    if (!platform::ReplaceFileContents(fileName, body.Bytes())) {
      TraceLine("ContractDataThread.WriteContracts - 2 Error saving contracts. Error: " + fileName +
                " could not be written");
      session_.DeleteDataFiles = true;
    }
  } else {
    TraceLine("Writing 0 contracts...");
    TraceLine("ContractDataThread.WriteContracts - 3 No contracts saved. Deleting " + fileName);
    platform::DeleteFile(fileName);
  }
  session_.ContractsWriting = false;
  session_.ContractsSaved.Set();
  if (DebugOn(kDebugging)) TraceLine("end of writing contracts to dat file");
}

void StartContractDataRead(TClassAPI& session) {
  std::lock_guard model(session.ModelLock);
  std::unique_ptr<TContractDataThread> previous = std::move(session.ContractDataThread);
  if (previous) {
    previous->RequestStop();
    previous->Finish();
  }
  session.ContractsRead.Reset();
  session.ContractsReading = true;
  session.ContractDataThread = std::make_unique<TContractDataThread>(session, TContractDataThread::Action::Read);
  session.ContractDataThread->Start();
}

void StartContractDataWrite(TClassAPI& session) {
  std::lock_guard model(session.ModelLock);
  std::unique_ptr<TContractDataThread> previous = std::move(session.ContractDataThread);
  if (previous) {
    if (previous->GetAction() == TContractDataThread::Action::Write) previous->RequestStop();
    previous->Finish();
  }
  session.ContractsSaved.Reset();
  session.ContractsWriting = true;
  session.ContractDataThread = std::make_unique<TContractDataThread>(session, TContractDataThread::Action::Write);
  session.ContractDataThread->Start();
}

bool WaitForContractsRead(TClassAPI& session, std::chrono::milliseconds limit) {
  // The limit is measured by the session's clock; the slices of the wait are real time.
  platform::Clock& clock = platform::GetClock();
  const std::uint32_t start = clock.TickMs();
  const auto elapsed = [&] { return std::chrono::milliseconds(static_cast<std::uint32_t>(clock.TickMs() - start)); };
  while (session.ContractsReading) {
    if (session.Ending || session.EndingEvent.IsSet() || elapsed() >= limit) return false;
    if (session.ModelLock.try_lock()) {
      std::lock_guard model(session.ModelLock, std::adopt_lock);
      if (session.ContractDataThread) session.ContractDataThread->MergeStaged();
      if (!session.ContractsReading) break;
    }
    session.EndingEvent.Wait(std::clamp(limit - elapsed(), std::chrono::milliseconds(0), std::chrono::milliseconds(kWaitPoll)));
  }
  return true;
}

}  // namespace razadur
