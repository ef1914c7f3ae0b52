// The local repository of the session: "NorqInfo.dat" (every queue but the bulk of the
// contracts, then the logon stamp text), "NorqCont.dat" (every contract, read and written by
// the contract data thread) and "logon.dat" (the last logon record).
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/callback_queue.h"
#include "base/client_path.h"
#include "base/date_text.h"
#include "base/number_text.h"
#include "session/repository.h"
#include "session/session.h"
#include "model/model_positions.h"
#include "base/trace.h"
#include "model/background_free.h"
#include "model/commodity_queue.h"
#include "model/contract_data_thread.h"
#include "model/contract_queue.h"
#include "model/contract_template.h"
#include "model/data_file.h"
#include "model/exchange_queue.h"
#include "model/fill_queue.h"
#include "model/margin_rating_queue.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/report_queue.h"
#include "model/trader_account_queue.h"
#include "model/user_logon_queue.h"
#include "model/user_message_queue.h"
#include "model/uuid_objects.h"
#include "platform/files.h"
#include "platform/replace_file.h"
#include "razadur.h"

namespace razadur {
namespace {

constexpr const char* kInfoFile = "NorqInfo.dat";
constexpr const char* kContractFile = "NorqCont.dat";
constexpr const char* kLogonFile = "logon.dat";
constexpr std::string_view kStartup = "StartupRepository";
constexpr std::string_view kShutdown = "ShutdownRepository";
constexpr auto kStartupContractWait = std::chrono::milliseconds(30000);

// One section of "NorqInfo.dat", in the file's order. A queue that this build does not have
// is written as an empty section; when read, a section of such a queue must be empty, as its
// records could not be skipped.
struct Section {
  const char* loadTrace;
  const char* saveName;
  TIndexList* list;
  bool positions;  // the contracts of ContractQ's positions list
};

std::vector<Section> InfoSections(TClassAPI& s) {
  return {
      {"Loading Trader Accounts", "TraderAccountQ", s.TraderAccountQ.get(), false},
      {"Loading Exchange Rate", "ExchangeRateQ", s.ExchangeRateQ.get(), false},
      {"Loading ExchangeQ", "ExchangeQ", s.ExchangeQ.get(), false},
      {"Loading Commodity", "CommodityQ", s.CommodityQ.get(), false},
      {"Loading ContractTemplateList", "ContractTemplateList", s.ContractTemplates.get(), false},
      {"Loading ContractQ", "ContractQ", s.ContractQ.get(), true},
      {"Loading OrderTypeQ", "OrderTypeQ", s.OrderTypeQ.get(), false},
      {"Loading OrderQ", "OrderQ", s.OrderQ.get(), false},
      {"Loading FillQ", "FillQ", s.FillQ.get(), false},
      {"Loading serMessageQ", "UserMessageQ", s.UserMessageQ.get(), false},
      {"Loading ReportTypeQ", "ReportTypeQ", s.ReportTypeQ.get(), false},
      {"Loading ReportQ", "ReportQ", s.ReportQ.get(), false},
      {"Loading MarginRatingQ", "MarginRatingQ", s.MarginRatingQ.get(), false},
  };
}

SectionPlace PlaceOf(std::size_t index) { return index == 0 ? SectionPlace::First : SectionPlace::Later; }

void LoadSection(TMemoryStream& stream, const Section& section, SectionPlace place) {
  TraceLine(section.loadTrace);
  if (section.list != nullptr) {
    section.list->LoadFromStream(stream, true, place);
    return;
  }
  if (place == SectionPlace::First) throw StreamError("The first section needs a queue");
  const std::int32_t count = ReadVarInt(stream);
  if (count != 0) {
    throw StreamError(std::string("Section ") + section.saveName + " holds " + std::to_string(count) +
                      " records this build cannot read");
  }
}

// Section 6: the contracts in which some account has a position, in the positions order.
bool SavePositionContracts(TMemoryStream& stream, const TContractQ& contracts) {
  TIndexList positions(contracts.Name(), "TContractQ", std::make_unique<TContractItem>(), false);
  for (const auto& [text, contract] : contracts.Positions()) positions.AddReference(contract);
  return positions.SaveToStream(stream, SectionPlace::Later);
}

bool SaveSection(TMemoryStream& stream, const Section& section, SectionPlace place) {
  std::string line = std::string("TClassAPI.ShutdownRepository - Saving ") + section.saveName + "..." +
                     std::to_string(section.list != nullptr ? section.list->Count() : 0);
  if (section.positions && section.list != nullptr) {
    const auto& contracts = static_cast<const TContractQ&>(*section.list);
    TraceLine(line + " with positions " + std::to_string(contracts.Positions().size()));
    return SavePositionContracts(stream, contracts);
  }
  TraceLine(line);
  if (section.list != nullptr) return section.list->SaveToStream(stream, place);
  WriteVarInt(stream, 0);
  return true;
}

std::uintmax_t FileSize(const std::string& fileName) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fileName, error);
  return error ? 0 : size;
}

}  // namespace

bool TClassAPI::LoadLogonRecord() {
  if (!UserLogonQ || !UserLogonQ->LoadFromFile(ClientFile(kLogonFile))) return false;
  const TUserLogon* logon = UserLogonQ->GetLogon();
  LogonSequence = logon->Sequence;
  Seq = logon->DBSequence;
  SetRSq(logon->RefSequence);
  // The trade date as the number yyyymmdd, as the record holds it.
  LastLogonDate = logon->LastDate;
  DBID = logon->DBIdentifier;
  return true;
}

void KeepLogonRecord(TClassAPI& session, bool olderForm) {
  std::lock_guard lock(session.ModelLock);
  if (!session.UserLogonQ) return;
  auto logon = std::make_unique<TUserLogon>();
  logon->UserName = session.UserName;
  logon->Sequence = session.LogonSequence;
  if (olderForm) {
    logon->LastDate = TextToInt(FormatDateTime("yyyymmdd", platform::Now())).value_or(0);
  } else {
    logon->LastDate = static_cast<std::int32_t>(session.LastLogonDate);
    logon->DBSequence = session.Seq;
    logon->RefSequence = session.GetRSq();
    logon->DBIdentifier = session.DBID;
  }
  session.UserLogonQ->SetLogon(std::move(logon));
}

void TClassAPI::SaveLogonRecord() {
  if (!UserLogonQ) return;
  TUserLogon* logon = UserLogonQ->GetLogon();
  if (logon == nullptr) return;
  logon->DBSequence = Seq;
  logon->RefSequence = GetRSq();
  logonSaveRequested_ = true;
}

void TClassAPI::StartupRepository() {
  TraceRoutine(RingLevel::Start, kStartup, "");
  try {
    if (!ExchangeQ) ExchangeQ = std::make_unique<TExchangeQ>();
    if (!CommodityQ) CommodityQ = std::make_unique<TCommodityQ>();
    if (!UserMessageQ) UserMessageQ = std::make_unique<TUserMessageQ>();
    if (!ReportQ) ReportQ = std::make_unique<TReportQ>();
    if (!ReportTypeQ) ReportTypeQ = std::make_unique<TReportTypeQ>();
    if (!TraderAccountQ) TraderAccountQ = std::make_unique<TTraderAccountQ>();
    if (!ExchangeRateQ) ExchangeRateQ = std::make_unique<TExchangeRateQ>();
    if (!OrderTypeQ) OrderTypeQ = std::make_unique<TOrderTypeQ>();
    if (!UserLogonQ) UserLogonQ = std::make_unique<TUserLogonQ>();
    if (!MarginRatingQ) MarginRatingQ = std::make_unique<TMarginRatingQ>();
    if (!ContractTemplates) ContractTemplates = std::make_unique<TContractTemplateList>();
    if (!ContractQ) ContractQ = std::make_unique<TContractQ>();
    CommodityQ->SetSubscriptions(&Subscriptions);
    ContractQ->SetSubscriptions(&Subscriptions);
    if (!FillQ) FillQ = std::make_unique<TFillQ>(PositionModel.get());
    if (!OrderQ) OrderQ = std::make_unique<TOrderQ>(OrderModel.get());
  } catch (const std::exception&) {
    TraceRoutine(RingLevel::Step, kStartup, "Exception: Cannot initialise local Database");
    throw std::runtime_error("Cannot initialise local Database");
  }
  TraceRoutine(RingLevel::Step, kStartup, "Queues created.  Loading data...");
  ResetRepository();
  LogonSequence = -1;

  // Every way out but a good load of both data files leaves the repository invalid, so
  // that the next logon asks for a full download.
  auto invalidate = [this](bool reset) {
    LogonSequence = -1;
    RepositoryValid = false;
    if (reset) ResetRepository();
  };
  try {
    LoadLogonRecord();
    const std::string infoFile = ClientFile(kInfoFile);
    std::optional<TMemoryStream> stream;
    if (!SkipRepositoryLoad) stream = OpenDataFile(infoFile);
    if (SkipRepositoryLoad) {
      TraceLine("Skipping the repository load");
      invalidate(false);
    } else if (!stream) {
      TraceLine(infoFile + " not found");
      invalidate(false);
    } else if (!HasDataFileHeader(*stream)) {
      TraceLine(infoFile + " is not compatible. Deleting it...");
      platform::DeleteFile(infoFile);
      invalidate(false);
    } else {
      RepositoryValid = true;
      bool loaded = true;
      try {
        const std::vector<Section> sections = InfoSections(*this);
        for (std::size_t i = 0; i < sections.size(); ++i) LoadSection(*stream, sections[i], PlaceOf(i));
        ReadStreamString(*stream, LogonStamp);
      } catch (const std::exception& error) {
        TraceLine(std::string("TClassAPI.StartupRepository - Error loading database information. Error: ") +
                  error.what());
        loaded = false;
        invalidate(true);
      }
      if (loaded) {
        // Without orders there are no position contracts either: the host sends everything again.
        if (TraderAccountQ->Count() == 0 || ExchangeRateQ->Count() == 0 || ExchangeQ->Count() == 0 ||
            CommodityQ->Count() == 0 || ContractTemplates->Count() == 0 || ContractQ->Count() == 0 ||
            OrderQ->Count() == 0 || OrderTypeQ->Count() == 0) {
          TraceLine("Reseting the repository...");
          invalidate(true);
        } else {
          // The stored contracts stay marked as contracts "NorqInfo.dat" keeps.
          for (std::int32_t i = 0; i < ContractQ->Count(); ++i) ContractQ->AddPosition(ContractQ->ItemAt(i));
          if (FileSize(ClientFile(kContractFile)) > 0) {
            TraceLine("Reading Contract Data");
            StartContractDataRead(*this);
          } else {
            TraceLine(GetClientPath() + kContractFile + " not found. Reseting the repository...");
            invalidate(true);
          }
        }
        AdjustUserMessageID();
      }
    }
  } catch (const std::exception& error) {
    TraceLine(std::string("Exception loading Reference Data: ") + error.what());
    invalidate(false);
  }
  if (ContractsReading) WaitForContractsRead(*this, kStartupContractWait);
  TraceRoutine(RingLevel::Exit, kStartup, "");
}

bool TClassAPI::SaveDataFile() {
  TMemoryStream stream;
  stream.Write(DataFileHeaderText());
  const std::vector<Section> sections = InfoSections(*this);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (!SaveSection(stream, sections[i], PlaceOf(i))) {
      TraceLine(std::string("TClassAPI.ShutdownRepository - Error saving database information. Error: ") +
                sections[i].saveName + " could not be saved");
      DeleteDataFiles = true;
      return false;
    }
  }
  WriteStreamString(stream, LogonStamp);
  const std::string infoFile = ClientFile(kInfoFile);
  if (!platform::ReplaceFileContents(infoFile, stream.Bytes(), FileWriteFault)) {
    TraceLine("TClassAPI.ShutdownRepository - Error saving database information. Error: " + infoFile +
              " could not be written");
    DeleteDataFiles = true;
    return false;
  }
  return true;
}

void TClassAPI::ShutdownRepository() {
  TraceRoutine(RingLevel::Start, kShutdown, "");
  // The contract data thread ends before the contract queue is saved or freed. A read stops
  // (its file stays as it is); a write, pending or running, finishes first, so the contract
  // file matches the "NorqInfo.dat" saved below.
  if (ContractDataThread) {
    ContractDataThread->StopReads();
    ContractDataThread->Finish();
    ContractDataThread.reset();
  }
  const std::string logonFile = ClientFile(kLogonFile);
  bool failed = DeleteDataFiles;
  if ((LoggedOn || logonSaveRequested_) && ContractQ) {
    if (DeleteDataFiles) {
      TraceLine(
          "TClassAPI.ShutdownRepository - Error saving database information. Error: an earlier save of "
          "this session failed");
    } else if (!SaveDataFile()) {
      failed = true;
    } else if (logonSaveRequested_ && UserLogonQ && !UserLogonQ->SaveToFile(logonFile, FileWriteFault)) {
      TraceLine("TClassAPI.ShutdownRepository - Error saving " + logonFile);
      failed = true;
    }
  }
  // The previous data files stay; without the logon record the next logon asks for a full
  // download, so it never resumes from a sequence that the files do not hold.
  if (failed && platform::FileExists(logonFile)) {
    TraceLine("The database files have not been saved. Deleting " + logonFile + "...");
    platform::DeleteFile(logonFile);
  }
  TraceRoutine(RingLevel::Step, kShutdown, "Data Saved. Freeing memory...");
  // The groups go first, so the items need not leave them one by one.
  if (UUIDObjects) UUIDObjects->Clear();
  FillQ.reset();
  OrderQ.reset();
  // The contracts leave their queue without leaving one by one the lists that refer to them:
  // every such list goes below, and the contracts are freed after them, on a thread of their
  // own while the session ends.
  std::vector<std::unique_ptr<TStreamable>> contracts;
  if (ContractQ) contracts = ContractQ->TakeForSessionEnd();
  ContractQ.reset();
  CommodityQ.reset();
  ExchangeQ.reset();
  UserMessageQ.reset();
  ReportQ.reset();
  TraderAccountQ.reset();
  ExchangeRateQ.reset();
  ReportTypeQ.reset();
  OrderTypeQ.reset();
  MarginRatingQ.reset();
  UserLogonQ.reset();
  Subscriptions.Clear();
  FreeInBackground(std::move(contracts));
  TraceRoutine(RingLevel::Exit, kShutdown, "");
}

void TClassAPI::ResetRepository() {
  TraceLine("ResetRepository - Start");
  // A contract file read in progress stops before the templates it looks up are freed, and
  // adds nothing to the emptied queues (a read never waits for the model lock, so it is joined
  // here).
  if (ContractDataThread) ContractDataThread->StopReads();
  Subscriptions.Clear();
  if (UUIDObjects) UUIDObjects->Clear();
  if (FillQ) FillQ->Clear();
  if (OrderQ) OrderQ->Clear();
  if (ContractQ) ContractQ->Clear();
  if (ContractTemplates) ContractTemplates->Clear();
  if (CommodityQ) CommodityQ->Clear();
  if (ExchangeQ) ExchangeQ->Clear();
  if (UserMessageQ) UserMessageQ->Clear();
  if (ReportQ) ReportQ->Clear();
  if (TraderAccountQ) TraderAccountQ->Clear();
  if (ExchangeRateQ) ExchangeRateQ->Clear();
  if (ReportTypeQ) ReportTypeQ->Clear();
  if (OrderTypeQ) OrderTypeQ->Clear();
  if (MarginRatingQ) MarginRatingQ->Clear();
  HeldOrderCounter = 0;
  LocalOrderCounter = 0;
  TraceLine("ResetRepository - End");
}

void TClassAPI::ResetTransactions() {
  AddCallback(nqOrderBookReset);
  if (FillQ) FillQ->Clear();
  if (OrderQ) OrderQ->Clear();
  if (UserMessageQ) UserMessageQ->Clear();
  HeldOrderCounter = 0;
  LocalOrderCounter = 0;
  Relogging = true;
}

}  // namespace razadur
