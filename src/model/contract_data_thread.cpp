#include "model/contract_data_thread.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "base/client_path.h"
#include "base/date_text.h"
#include "base/debug_switches.h"
#include "model/model_context.h"
#include "base/trace.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "model/data_file.h"
#include "model/index_list.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/heap_pages.h"
#include "platform/replace_file.h"

namespace razadur {
namespace {

constexpr const char* kContractFile = "NorqCont.dat";
// A waiter sees the end of a read within one slice.
constexpr auto kWaitSlice = std::chrono::milliseconds(1);

std::string NowText() {
  return FormatDateTime(std::string(kShortDateFormat) + " " + std::string(kLongTimeFormat), platform::Now());
}

std::string CountText(const TModelContext& model) {
  return std::to_string(model.ContractQ ? model.ContractQ->Count() : 0);
}

}  // namespace

TContractDataThread::TContractDataThread(TModelContext& model, Action action,
                                         std::unique_ptr<TContractDataThread> previous)
    : model_(model), action_(action), previous_(std::move(previous)) {}

TContractDataThread::~TContractDataThread() { Finish(); }

void TContractDataThread::Start() {
  if (thread_.joinable()) return;
  startCount_ = model_.ContractQ ? model_.ContractQ->Count() : 0;
  thread_ = std::thread([this] { Execute(); });
}

void TContractDataThread::RequestStop() { stop_ = true; }

void TContractDataThread::Supersede() {
  superseded_ = true;
  RequestStop();
}

void TContractDataThread::EndWrite() {
  std::lock_guard held(model_.ModelLock);
  if (superseded_) return;
  model_.ContractsWriting = false;
  model_.ContractsSaved.Set();
}

void TContractDataThread::Finish() {
  {
    std::lock_guard lock(joinLock_);
    if (thread_.joinable()) thread_.join();
  }
  if (action_ != Action::Read) return;
  {
    std::lock_guard lock(stagedLock_);
    if (readEnded_ || !staged_) return;
  }
  std::lock_guard held(model_.ModelLock);
  MergeStaged();
}

void TContractDataThread::StopReads() {
  if (action_ != Action::Read) {
    if (previous_) previous_->StopReads();
    return;
  }
  RequestStop();
  Finish();
}

void TContractDataThread::Execute() {
  try {
    // The thread this one replaced ends first: the file is read and written in order. It
    // is kept (ended) until this one is freed, so that MergeStaged may reach it meanwhile.
    if (previous_) previous_->Finish();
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
  // No waiter may wait for a read or a write that has ended; a staged read waits for its
  // merge.
  if (action_ == Action::Read) {
    bool endedHere = false;
    {
      std::lock_guard lock(stagedLock_);
      if (!readEnded_ && !staged_) {
        readEnded_ = true;
        endedHere = true;
      }
    }
    if (endedHere) {
      model_.ContractsReading = false;
      model_.ContractsRead.Set();
    }

  } else if (action_ == Action::Write) {
    EndWrite();
  }
  finished_ = true;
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
    auto loaded = std::make_unique<TIndexList>("Contract Dates", "TContractQ", std::make_unique<TContractItem>(), true);
    loaded->SetKeyProvider(
        [](const TStreamable& item) { return TContractQ::ContractKey(static_cast<const TContractItem&>(item)); });
    loaded->SetSorted(true);
    try {
      loaded->LoadFromStream(*stream, false, SectionPlace::First, &stop_);
      staged.good = true;
    } catch (const std::exception& error) {
      TraceLine(std::string("ContractDataThread.ReadContracts - Error loading contracts. Error: ") + error.what());
    }
    staged.contracts = std::move(loaded);
  }
  if (stop_) {
    // Stopped: what was read is dropped without the model lock.
    {
      std::lock_guard lock(stagedLock_);
      if (readEnded_) return;
      readEnded_ = true;
    }
    EndRead(std::move(staged), false);
    return;
  }
  {
    std::lock_guard lock(stagedLock_);
    staged_ = std::move(staged);
  }
  model_.ContractsStaged = true;
  // Merged now when nobody holds the model lock; else by the first to take it for the read.
  if (model_.ModelLock.try_lock()) {
    std::lock_guard held(model_.ModelLock, std::adopt_lock);
    MergeStaged();
  }
}

void TContractDataThread::MergeStaged() {
  // A read replaced by a write before its merge is staged on the replaced thread.
  if (previous_) previous_->MergeStaged();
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
  if (apply && model_.ContractQ) {
    if (staged.good && staged.contracts) {
      const std::int32_t added = model_.ContractQ->MergeLoaded(*staged.contracts);
      TraceLine("Merged " + std::to_string(added) + " contracts from " + kContractFile);
    }
    // Without the contract file's contracts the local data cannot be used.
    if (!staged.good || model_.ContractQ->Count() == 0) {
      TraceLine(std::string(kContractFile) + " gave no contracts. The repository is invalid.");
      model_.ContractFileUnusable();
    }
  }
  staged.contracts.reset();
  // A stopped read holds no model lock, so it reads no count.
  TraceLine("Reading Contracts Ended - Current Count = " + (apply ? CountText(model_) : std::string("(stopped)")) +
            ", end time : " + NowText());
  model_.ContractsReading = false;
  model_.ContractsRead.Set();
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
  bool taken = false;
  // The end of the session does not stop a write: the repository it saves needs this file.
  // Only a newer write supersedes it, and then it leaves the file as it is. Nobody joins a
  // write while holding the model lock, so waiting for it here cannot deadlock.
  if (!stop_) {
    std::lock_guard held(model_.ModelLock);
    if (!stop_ && model_.ContractQ) {
      taken = true;
      TraceLine("Contract(s) to write: " + CountText(model_));
      body.Write(DataFileHeaderText());
      failed = !model_.ContractQ->SaveToStream(body, SectionPlace::First);
      if (!failed) written = model_.ContractQ->Count();
    }
  }
  // Whatever the download that asked for the write left free goes back to the system while
  // the file is written (the file's bytes, in pages of their own, go as they are freed), before
  // the write counts as done.
  std::thread returnPages;
  try {
    returnPages = std::thread(platform::ReturnFreeHeapPages);
  } catch (const std::system_error&) {
    // No thread to be had: the pages go back once the file is written.
  }
  if (!taken) {
    TraceLine("ContractDataThread.WriteContracts - superseded by a newer write");
  } else if (failed) {
    TraceLine("ContractDataThread.WriteContracts - 1 Error saving contracts. Error: a contract could not be written");
    model_.DeleteDataFiles = true;
  } else if (written > 0) {
    TraceLine("Writing " + std::to_string(written) + " contracts...");
    if (!platform::ReplaceFileContents(fileName, body.Bytes(), model_.FileWriteFault)) {
      TraceLine("ContractDataThread.WriteContracts - 2 Error saving contracts. Error: " + fileName +
                " could not be written");
      model_.DeleteDataFiles = true;
    }
  } else {
    TraceLine("Writing 0 contracts...");
    TraceLine("ContractDataThread.WriteContracts - 3 No contracts saved. Deleting " + fileName);
    platform::DeleteFile(fileName);
  }
  body = TMemoryStream();
  if (returnPages.joinable()) returnPages.join();
  else platform::ReturnFreeHeapPages();
  EndWrite();
  if (DebugOn(kDebugging)) TraceLine("end of writing contracts to dat file");
}

void StartContractDataRead(TModelContext& model) {
  std::lock_guard held(model.ModelLock);
  std::unique_ptr<TContractDataThread> previous = std::move(model.ContractDataThread);
  if (previous) previous->RequestStop();
  model.ContractsRead.Reset();
  model.ContractsStaged = false;
  model.ContractsReading = true;
  model.ContractDataThread =
      std::make_unique<TContractDataThread>(model, TContractDataThread::Action::Read, std::move(previous));
  model.ContractDataThread->Start();
}

void StartContractDataWrite(TModelContext& model) {
  std::lock_guard held(model.ModelLock);
  std::unique_ptr<TContractDataThread> previous = std::move(model.ContractDataThread);
  if (previous && previous->GetAction() == TContractDataThread::Action::Write) previous->Supersede();
  model.ContractsSaved.Reset();
  model.ContractsWriting = true;
  model.ContractDataThread =
      std::make_unique<TContractDataThread>(model, TContractDataThread::Action::Write, std::move(previous));
  model.ContractDataThread->Start();
}

bool WaitForContractsRead(TModelContext& model, std::chrono::milliseconds limit) {
  // The limit is measured by the session's clock; the slices of the wait are real time.
  platform::Clock& clock = platform::GetClock();
  const std::uint32_t start = clock.TickMs();
  const auto elapsed = [&] { return std::chrono::milliseconds(static_cast<std::uint32_t>(clock.TickMs() - start)); };
  while (model.ContractsReading) {
    if (model.Ending || model.EndingEvent.IsSet() || elapsed() >= limit) return false;
    if (model.ContractsStaged) {
      std::lock_guard held(model.ModelLock);
      if (model.ContractDataThread) model.ContractDataThread->MergeStaged();
      if (!model.ContractsReading) break;
    }
    model.EndingEvent.Wait(std::clamp(limit - elapsed(), std::chrono::milliseconds(0), kWaitSlice));
  }
  return true;
}

void MergeStagedContracts(TModelContext& model) {
  if (!model.ContractsReading || !model.ContractsStaged) return;
  std::lock_guard held(model.ModelLock);
  if (model.ContractDataThread) model.ContractDataThread->MergeStaged();
}

}  // namespace razadur
