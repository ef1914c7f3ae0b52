// The local data files: save at shutdown, load at start-up, damaged and half-written files,
// the contract data thread, the resets, the logon record and the user message queue.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/callback_queue.h"
#include "link/logon_message.h"
#include "model/contract_data_thread.h"
#include "model/fill_positions.h"
#include "model/fill_queue.h"
#include "model/position_totals.h"
#include "model/model_positions.h"
#include "model/margin_rating_queue.h"
#include "model/order_queue.h"
#include "model/report_queue.h"
#include "session/repository.h"
#include "model/user_logon_queue.h"
#include "model/user_message_queue.h"
#include "model/model_fixture.h"
#include "platform/files.h"
#include "platform/replace_file.h"
#include "razadur.h"

namespace razadur {
namespace {

// Replaces the whole file. Binary mode keeps line-end bytes as they are, and the temporary stream
// closes at the end of the statement, so the file is complete on return. An empty string leaves an
// empty file.
void WriteBytes(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs sessions one after another over the three data files in the fixture's folder. Download
// fills the model, WriteContractFile and LogOff store it, and Reopen loads it into a new session,
// so a test can compare model values and file bytes on either side of a restart.
class RepositoryTest : public testing::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The callback queue is reached without a session, so entries of one test could otherwise be
    // counted in the next.
    ClearCallbacks();
    S().StartupRepository();
  }

  // The callbacks are cleared last so that what the base queues while it tears down goes too.
  void TearDown() override {
    ModelTest::TearDown();
    ClearCallbacks();
  }

  // These are the full paths that the write hook of a session receives, so tests can compare them
  // with its name argument.
  std::string Info() const { return folder_.file("NorqInfo.dat"); }
  std::string Cont() const { return folder_.file("NorqCont.dat"); }
  std::string Logon() const { return folder_.file("logon.dat"); }

  // Ends the session and starts a new one from the files.
  void Reopen(bool skipLoad = false) {
    // The old session must be gone before the next one starts up, because its end may still write
    // the files that the start-up reads.
    ReplaceSession(nullptr);
    auto session = std::make_unique<TClassAPI>();
    // The flag has to be set before StartupRepository, which is what acts on it.
    session->SkipRepositoryLoad = skipLoad;
    ReplaceSession(std::move(session));
    S().StartupRepository();
    // The contract file may still be read in the background after start-up, so the contracts are
    // complete only once this flag has dropped.
    ASSERT_TRUE(testing::WaitFor([this] { return !S().ContractsReading; }));
  }

  // The content is built from the sequence, so message "7" holds "text 7" and each message can be
  // told apart in the files.
  void AddMessage(const std::string& sequence, TAlert alert = TAlert::alNormal,
                  TAlertStatus status = TAlertStatus::altPending) {
    auto message = std::make_unique<TUserMessage>();
    message->Sequence = sequence;
    message->Content = "text " + sequence;
    message->IsAlert = alert;
    message->Status = status;
    S().UserMessageQ->AddItem(std::move(message));
  }

  // A snapshot of an order of ACC1 in the contract, as the host or order entry adds it.
  void AddOrder(const std::string& id, TOrderStatus status, TContractItem* contract, std::int32_t sequence = 1) {
    auto entry = std::make_unique<TOrderItem>(S().OrderModel.get());
    entry->ID = id;
    entry->OrderStatus = status;
    entry->Contract = contract;
    // The type comes from the queue as it stands now, so a test that wants an order without one
    // must clear the types before it calls this.
    entry->OrderType = S().OrderTypeQ->Find("LME", "Limit");
    entry->TraderAccount = S().TraderAccountQ->FindOrAdd("ACC1");
    entry->TargetLots = 5;
    // Snapshots with the same ID share one history and the sequence tells them apart: 812 added
    // with 1 and then 2 gives one history of two.
    entry->OrderHistorySeq = sequence;
    S().OrderQ->Add(std::move(entry));
  }

  // What a download leaves: one of everything that is stored, `contracts` contract dates of
  // which the first has a position and, `trading`, a working order numbered by the host; without
  // it there is neither.
  void Download(int contracts = 3, bool trading = true) {
    S().ExchangeQ->FindOrAdd("LME")->ISO = "XLME";
    TCommodity* copper = AddCommodity("LME", "CU");
    copper->Currency = "USD";
    auto orderType = std::make_unique<TOrderTypeItem>();
    orderType->SetExchangeName("LME");
    orderType->Name = "Limit";
    orderType->OrderTypeID = 2;
    S().OrderTypeQ->AddItem(std::move(orderType));
    S().Downloading = true;
    S().TraderAccountQ->FindOrAdd("ACC1")->BackOfficeID = "BO1";
    S().Downloading = false;
    auto rate = std::make_unique<TExchangeRate>();
    rate->Currency = "GBP";
    rate->Rate = 0.79;
    S().ExchangeRateQ->AddItem(std::move(rate));
    for (int i = 0; i < contracts; ++i) {
      // All names have the same length, so their text order is the order of i. The expiry is
      // always eight digits: i = 0 gives 20271001, i = 899 gives 20271900 and i = 900 starts again
      // at 20271001. Not every value is a calendar date.
      TContractItem* contract = AddContract(copper, "F", "D" + std::to_string(100000 + i),
                                            "2027" + std::to_string(1001 + i % 900));
      // The first contract goes into both files because of its position, which lets the tests
      // check that loading keeps it once.
      if (i == 0 && trading) {
        S().ContractQ->AddPosition(contract);
        AddOrder("811", TOrderStatus::osWorking, contract);
      }
    }
    auto rating = std::make_unique<TMarginRating>();
    rating->Rating = "A";
    rating->Commodity = copper;
    rating->Exchange = copper->Exchange;
    rating->TraderAccount = S().TraderAccountQ->FindOrAdd("ACC1");
    rating->MarginReq = 1500;
    rating->CommodityIndicator = " ";
    S().MarginRatingQ->AddItem(std::move(rating));
    AddMessage("7", TAlert::alAlert, TAlertStatus::altCleared);
    // A negative sequence is a locally numbered message; the next local one after a load must be
    // -3.
    AddMessage("-2");
    S().ReportTypeQ->AddType("Margin");
    auto report = std::make_unique<TReportItem>();
    report->ReportType = "Margin";
    report->Sequence = 4;
    report->ReportDate = "20240105";
    report->Text = "report text";
    S().ReportQ->AddItem(std::move(report));
    S().LogonStamp = "STAMP1";
    auto logon = std::make_unique<TUserLogon>();
    logon->Sequence = 42;
    logon->UserName = "bob";
    logon->LastDate = 20240105;
    logon->DBIdentifier = "DB1";
    S().UserLogonQ->SetLogon(std::move(logon));
    S().Seq = "17";
    S().SetRSq("99");
    // A session that is not logged on leaves the files alone when it ends, so without this flag
    // nothing of the download would be stored.
    S().LoggedOn = true;
  }

  // The download-complete step that writes the contract file.
  void WriteContractFile() {
    // The write runs in the background and the flag drops when it has ended, so the caller finds
    // the file in its final state.
    StartContractDataWrite(S());
    ASSERT_TRUE(testing::WaitFor([this] { return !S().ContractsWriting; }));
  }

  // Log-off: the record is kept and the session ends.
  void LogOff() {
    // The record is saved while the session still exists; ending the session then writes the data
    // file.
    S().SaveLogonRecord();
    ReplaceSession(nullptr);
  }

  // The checks at the end keep a damage test from passing merely because there was never a file to
  // damage.
  void SaveGoodFiles() {
    Download();
    WriteContractFile();
    LogOff();
    ASSERT_TRUE(platform::FileExists(Info()));
    ASSERT_TRUE(platform::FileExists(Logon()));
  }

  // Whether the next logon by the same user asks the host for a full download.
  bool AsksFullDownload() {
    // The answer depends on both the session and its stored logon record. With no record a null
    // pointer is passed rather than an empty record, so the message sees the difference between a
    // first logon and a repeated one.
    const TUserLogon* record = S().UserLogonQ->GetLogon();
    TSavedLogon saved;
    if (record != nullptr) saved = {record->UserName, record->LastDate};
    TMSQTVLogin message;
    message.SetLogonFields(S(), TLogonRequest{"bob", "pw", "", 'N'}, record != nullptr ? &saved : nullptr, {});
    return message.FullDownload();
  }
};

// Checks the values after the first load and the bytes after a second save. The values show that
// nothing was lost on the way in, the bytes that nothing was added on the way out.
TEST_F(RepositoryTest, LogOffSavesAndTheNextSessionLoadsTheSameBytes) {
  Download();
  WriteContractFile();
  LogOff();
  const std::string info = testing::ReadWholeFile(Info());
  const std::string cont = testing::ReadWholeFile(Cont());
  // A search backwards from position 0 can match only at the very start, so this asks whether the
  // file begins with the header.
  EXPECT_EQ(info.rfind(DataFileHeaderText(), 0), 0u);

  Reopen();
  EXPECT_TRUE(S().RepositoryValid);
  EXPECT_EQ(S().LogonSequence, 42);
  EXPECT_EQ(S().Seq, "17");
  EXPECT_EQ(S().GetRSq(), "99");
  EXPECT_EQ(S().DBID, "DB1");
  EXPECT_EQ(S().LogonStamp, "STAMP1");
  // The position contract is in both files and is kept once.
  EXPECT_EQ(S().ContractQ->Count(), 3);
  EXPECT_EQ(S().ContractQ->ByName().Count(), 3);
  ASSERT_NE(S().ContractQ->FindByName("LME", "CU", "D100002"), nullptr);
  EXPECT_EQ(S().ContractQ->Positions().size(), 1u);
  ASSERT_EQ(S().UserMessageQ->Count(), 2);
  // Message "-2" comes first because its key has a minus sign where "7" has a padding zero, and
  // the minus sign sorts before the digits.
  EXPECT_EQ(S().UserMessageQ->ItemAt(1)->Sequence, "7");
  EXPECT_EQ(S().UserMessageQ->ItemAt(1)->IsAlert, TAlert::alAlert);
  EXPECT_EQ(S().UserMessageQ->ItemAt(1)->Status, TAlertStatus::altCleared);
  // Numbering goes on below the lowest stored sequence, here -2.
  EXPECT_EQ(S().NextUserMessageID(), -3);
  ASSERT_EQ(S().ReportTypeQ->Count(), 1);
  EXPECT_EQ(S().ReportTypeQ->ItemAt(0)->ReportType, "Margin");
  ASSERT_NE(S().ReportQ->Find("Margin", 4), nullptr);
  EXPECT_EQ(S().ReportQ->Find("Margin", 4)->Text, "report text");
  EXPECT_EQ(S().ReportQ->Find("Margin", 4)->ReportDate, "20240105");
  ASSERT_EQ(S().MarginRatingQ->Count(), 1);
  EXPECT_EQ(S().MarginRatingQ->ItemAt(0)->CommodityName(), "CU");
  EXPECT_FALSE(AsksFullDownload());

  // Saved again, both files are byte for byte the same: nothing is doubled or grows.
  Reopen();
  // A loaded session does not count as logged on. Without this line its end would write no data
  // file, and the comparison would pass on the old bytes.
  S().LoggedOn = true;
  WriteContractFile();
  LogOff();
  EXPECT_EQ(testing::Hex(testing::ReadWholeFile(Info())), testing::Hex(info));
  EXPECT_EQ(testing::Hex(testing::ReadWholeFile(Cont())), testing::Hex(cont));
}

// A contract file long enough to be read on several threads loads whole, beside the stored
// position contract kept once, and is saved again to the same bytes.
TEST_F(RepositoryTest, ALongContractFileLoadsWholeAndIsSavedAgainToTheSameBytes) {
  // Taken from the constant, so the file stays above the threshold for reading on several threads
  // even if that value changes.
  const int contracts = kParallelRecords + 1000;
  Download(contracts);
  WriteContractFile();
  LogOff();
  const std::string cont = testing::ReadWholeFile(Cont());

  Reopen();
  EXPECT_TRUE(S().RepositoryValid);
  EXPECT_EQ(S().ContractQ->Count(), contracts);
  EXPECT_EQ(S().ContractQ->ByName().Count(), contracts);
  EXPECT_EQ(S().ContractQ->Positions().size(), 1u);
  TCommodity* copper = S().CommodityQ->Find("LME", "CU");
  ASSERT_NE(copper, nullptr);
  // Every contract must refer to the one commodity in the queue. If a reading thread left
  // contracts on a commodity of its own, this count would fall short.
  EXPECT_EQ(copper->OwnerCount(), static_cast<std::size_t>(contracts));
  // The first, middle and last contracts stand for parts of the file that different threads may
  // read.
  for (const int i : {0, contracts / 2, contracts - 1}) {
    const TContractItem* found = S().ContractQ->FindByName("LME", "CU", "D" + std::to_string(100000 + i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->ExpiryDate(), "2027" + std::to_string(1001 + i % 900));
  }

  S().LoggedOn = true;
  WriteContractFile();
  LogOff();
  // Compared as a plain condition because a failed equality check would print the whole long file.
  EXPECT_TRUE(testing::ReadWholeFile(Cont()) == cont);
}

// Only what the host numbered is stored: local and held orders end with the session, and new
// numbers start again.
TEST_F(RepositoryTest, OrderHistoriesRoundTripThroughTheDataFilesLocalAndHeldOnesEndWithTheSession) {
  Download();
  // A contract with no position: the order keeps it in the data file.
  TContractItem* contract = S().ContractQ->FindByName("LME", "CU", "D100001");
  AddOrder("812", TOrderStatus::osSent, contract, 1);
  AddOrder("812", TOrderStatus::osWorking, contract, 2);
  // S4 is a held order and N2 a local one; neither ID nor its counter may reach the next session.
  AddOrder("S4", TOrderStatus::osHeldOrder, contract);
  AddOrder("N2", TOrderStatus::osQueued, contract);
  WriteContractFile();
  LogOff();
  const std::string info = testing::ReadWholeFile(Info());

  Reopen();
  ASSERT_TRUE(S().RepositoryValid);
  // The count is of histories, not snapshots: 811 with one and 812 with two make 2.
  ASSERT_EQ(S().OrderQ->Count(), 2);
  ASSERT_NE(S().OrderQ->FindOrderList("812", false), nullptr);
  EXPECT_EQ(S().OrderQ->FindOrderList("812", false)->Count(), 2);
  const TOrderItem* working = S().OrderQ->GetCurrentOrder("812");
  ASSERT_NE(working, nullptr);
  EXPECT_EQ(working->OrderStatus, TOrderStatus::osWorking);
  // Pointers are compared, so the loaded order must refer to the very contract in the queue and
  // not to a copy of it.
  EXPECT_EQ(working->Contract, S().ContractQ->FindByName("LME", "CU", "D100001"));
  EXPECT_EQ(working->OrderType, S().OrderTypeQ->Find("LME", "Limit"));
  EXPECT_NE(S().OrderQ->GetCurrentOrder("811"), nullptr);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("S4"), nullptr);
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("N2"), nullptr);
  EXPECT_TRUE(S().OrderQ->HeldOrderContracts().empty());
  // Numbering starts at S1 although the last session held S4, because no stored order carries a
  // held ID.
  EXPECT_EQ(S().NewHeldOrderID(), "S1");
  EXPECT_EQ(S().LocalOrderCounter, 0);
  // Request sequences start above the stored ones.
  EXPECT_GT(S().NextRequestID(), 2);

  // Saved again unchanged, the data file is the same.
  Reopen();
  // Needed again for the save to take place, since Reopen gives a session that is not logged on.
  S().LoggedOn = true;
  WriteContractFile();
  LogOff();
  EXPECT_EQ(testing::Hex(testing::ReadWholeFile(Info())), testing::Hex(info));
}

TEST_F(RepositoryTest, ShutdownWhileNotLoggedOnLeavesTheFiles) {
  SaveGoodFiles();
  const std::string info = testing::ReadWholeFile(Info());
  Reopen();
  // This exchange is not in the stored file, so a save at the end of the session would show as
  // changed bytes.
  S().ExchangeQ->FindOrAdd("CME");
  ReplaceSession(nullptr);
  EXPECT_EQ(testing::ReadWholeFile(Info()), info);
}

// Every damaged form of a data file makes the repository unusable and the next logon ask for
// a full download, with no half-loaded model left behind.
TEST_F(RepositoryTest, DamagedOrMissingDataFilesAskForAFullDownload) {
  // Each case starts from the same three good files, damages one and opens a session on the
  // result. The offsets are worked out from the header size and from sections saved again, so they
  // follow the content.
  SaveGoodFiles();
  const std::string info = testing::ReadWholeFile(Info());
  const std::string cont = testing::ReadWholeFile(Cont());
  const std::string logon = testing::ReadWholeFile(Logon());
  const std::size_t header = DataFileHeaderText().size();
  // The end of NorqInfo.dat: the report sections, the margin ratings and the logon stamp.
  Reopen();
  // Saving the last sections again in file order gives their length, and with it their place
  // counted from the end of the file.
  TMemoryStream tail;
  S().ReportTypeQ->SaveToStream(tail, SectionPlace::Later);
  // At this point the stream holds only the report types, so its size is the offset of the report
  // section within the tail.
  const std::size_t reportsAt = tail.Size();
  S().ReportQ->SaveToStream(tail, SectionPlace::Later);
  S().MarginRatingQ->SaveToStream(tail, SectionPlace::Later);
  WriteStreamString(tail, "STAMP1");
  // The offset is of use only if the rebuilt tail equals the real end of the file, so this must
  // hold before a byte is patched there.
  ASSERT_EQ(info.substr(info.size() - tail.Size()), tail.Bytes());

  // The damage step runs after the good files have been put back, so it can assume all three are
  // intact.
  struct Case {
    std::string name;
    std::function<void()> damage;
  };
  // The cases cover missing files, an empty file, a changed header byte, counts larger than the
  // content, and contents that end too soon. The lambdas capture by reference and so must run
  // within this test.
  std::vector<Case> cases = {
      {"no NorqInfo.dat", [&] { platform::DeleteFile(Info()); }},
      {"no NorqCont.dat", [&] { platform::DeleteFile(Cont()); }},
      {"empty NorqCont.dat", [&] { WriteBytes(Cont(), ""); }},
      {"NorqInfo.dat of another build", [&] { std::string b = info; b[header - 1] ^= 1; WriteBytes(Info(), b); }},
      {"NorqCont.dat of another build", [&] { std::string b = cont; b[3] ^= 1; WriteBytes(Cont(), b); }},
      {"NorqInfo.dat with a huge count", [&] { std::string b = info; b[header + 5] = '\x7f'; WriteBytes(Info(), b); }},
      {"NorqCont.dat cut after its count", [&] { WriteBytes(Cont(), cont.substr(0, header + 6)); }},
      {"NorqCont.dat one byte short", [&] { WriteBytes(Cont(), cont.substr(0, cont.size() - 1)); }},
      {"report section claiming more records than it holds", [&] {
         std::string b = info;
         // This is the first byte of the report section. With a file of 1000 bytes, a tail of 60
         // and a report offset of 8 it is byte 948. The value 127 claims far more reports than the
         // one stored.
         b[b.size() - tail.Size() + reportsAt] = '\x7f';
         WriteBytes(Info(), b);
       }},
  };
  // Every cut of NorqInfo.dat.
  for (std::size_t size = 0; size < info.size(); size += std::max<std::size_t>(1, info.size() / 40)) {
    // The size is captured by value because the lambda runs after the loop variable is gone.
    cases.push_back({"NorqInfo.dat cut to " + std::to_string(size), [&, size] { WriteBytes(Info(), info.substr(0, size)); }});
  }
  // The steps above may jump over the last byte, so the shortest possible loss gets its own case.
  cases.push_back({"NorqInfo.dat one byte short", [&] { WriteBytes(Info(), info.substr(0, info.size() - 1)); }});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three files are put back each time because the load of damaged files may delete some.
    // The session of the previous case is still open here, but it is not logged on, so its end in
    // Reopen does not write over them.
    WriteBytes(Info(), info);
    WriteBytes(Cont(), cont);
    WriteBytes(Logon(), logon);
    c.damage();
    Reopen();
    // Three signs are checked together: the repository is marked unusable, the logon sequence is
    // back at -1, and the logon message asks for everything.
    EXPECT_FALSE(S().RepositoryValid);
    EXPECT_EQ(S().LogonSequence, -1);
    EXPECT_TRUE(AsksFullDownload());
  }
  // The intact files load.
  WriteBytes(Info(), info);
  WriteBytes(Cont(), cont);
  WriteBytes(Logon(), logon);
  // Shows that the cases above failed because of their damage and not because of the way the files
  // are put back.
  Reopen();
  EXPECT_TRUE(S().RepositoryValid);
  EXPECT_FALSE(AsksFullDownload());
}

TEST_F(RepositoryTest, ForeignFilesAreDeletedOnSight) {
  SaveGoodFiles();
  std::string logon = testing::ReadWholeFile(Logon());
  // One changed byte in the header is enough for the file to be taken as foreign.
  logon[0] = 'X';
  WriteBytes(Logon(), logon);
  std::string info = testing::ReadWholeFile(Info());
  info[1] = 'X';
  WriteBytes(Info(), info);
  Reopen();
  EXPECT_FALSE(platform::FileExists(Logon()));
  EXPECT_FALSE(platform::FileExists(Info()));
  EXPECT_EQ(S().UserLogonQ->GetLogon(), nullptr);
  // The trace is the only place where the reason for the deletion shows.
  EXPECT_NE(TraceText().find("Logon.dat is not VL Compatible"), std::string::npos);
}

// A good "NorqInfo.dat" with a queue's section empty resets the repository and asks for a full
// download: every queue is empty.
TEST_F(RepositoryTest, AnEmptyQueueSectionResetsTheRepository) {
  // Each case changes the model before the save, so the file itself is well formed and only one of
  // its sections has no records.
  struct Case {
    const char* name;
    std::function<void()> save;
  };
  const Case cases[] = {
      {"no order types", [&] {
         // The order goes first: it must not keep a freed order type.
         Download();
         S().OrderQ->Clear();
         S().OrderTypeQ->Clear();
         AddOrder("811", TOrderStatus::osWorking, S().ContractQ->FindByName("LME", "CU", "D100000"));
       }},
      {"only local and held orders", [&] {
         Download();
         S().OrderQ->Clear();
         TContractItem* contract = S().ContractQ->FindByName("LME", "CU", "D100000");
         AddOrder("N1", TOrderStatus::osQueued, contract);
         AddOrder("S1", TOrderStatus::osHeldOrder, contract);
       }},
      {"no orders and no position contracts", [&] { Download(3, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session ends before the files are deleted, as its end could otherwise write them again.
    ReplaceSession(nullptr);
    for (const char* name : {"NorqInfo.dat", "NorqCont.dat", "logon.dat"}) platform::DeleteFile(folder_.file(name));
    ReplaceSession(std::make_unique<TClassAPI>());
    S().StartupRepository();
    c.save();
    WriteContractFile();
    LogOff();
    ASSERT_TRUE(platform::FileExists(Info()));
    // The trace keeps growing over the cases. Its length before the load is where the search
    // starts, so a reset message from an earlier case does not count.
    const std::string before = TraceText();
    Reopen();
    EXPECT_NE(TraceText().find("Reseting the repository...", before.size()), std::string::npos);
    EXPECT_EQ(S().LogonSequence, -1);
    // The lists are checked through their common base, and the name in the message tells which one
    // kept items.
    for (const TIndexList* list : std::initializer_list<const TIndexList*>{
             S().TraderAccountQ.get(), S().ExchangeRateQ.get(), S().ExchangeQ.get(), S().CommodityQ.get(),
             S().ContractTemplates.get(), S().ContractQ.get(), S().OrderTypeQ.get(), S().OrderQ.get(),
             S().FillQ.get(), S().UserMessageQ.get(), S().ReportQ.get(), S().MarginRatingQ.get()}) {
      EXPECT_EQ(list->Count(), 0) << list->Name();
    }
    EXPECT_TRUE(AsksFullDownload());
  }
}

TEST_F(RepositoryTest, SkippingTheLoadAsksForAFullDownload) {
  SaveGoodFiles();
  // The files on disk are good, so the full download follows from the skipped load alone.
  Reopen(true);
  EXPECT_EQ(S().ExchangeQ->Count(), 0);
  EXPECT_TRUE(AsksFullDownload());
}

// A save stopped half-way (a killed process, a full disk) keeps the previous data files, and
// "logon.dat" never names a sequence that the data files do not hold.
TEST_F(RepositoryTest, AHalfWrittenSaveKeepsThePreviousFilesAndAsksForAFullDownload) {
  // The three files fail in turn, and each round starts from a newly saved good set.
  for (const char* failing : {"NorqInfo.dat", "NorqCont.dat", "logon.dat"}) {
    SCOPED_TRACE(failing);
    SaveGoodFiles();
    const std::string info = testing::ReadWholeFile(Info());
    const std::string cont = testing::ReadWholeFile(Cont());
    Reopen();
    ASSERT_TRUE(S().RepositoryValid);
    S().LoggedOn = true;
    // The new exchange changes the data file and the new sequence below changes the logon record,
    // so old and new contents can be told apart.
    S().ExchangeQ->FindOrAdd("CME");
    // The stored files belong to sequence 42. A logon file with 43 beside the old data would claim
    // changes that were never stored.
    S().UserLogonQ->GetLogon()->Sequence = 43;
    const std::string target = folder_.file(failing);
    // The hook returns how many bytes are to be written: half for the chosen file, which stops its
    // write part-way, and the full size for the others. The name is captured by value because the
    // hook also runs while the session is ending.
    S().FileWriteFault = [target](const std::string& name, std::size_t size) {
      return name == target ? size / 2 : size;
    };
    WriteContractFile();
    LogOff();
    // When only the logon file fails, both data files have already been replaced by complete new
    // ones, so they need not equal the old bytes.
    if (std::string(failing) != "logon.dat") {
      EXPECT_EQ(testing::ReadWholeFile(Info()), info);
      EXPECT_EQ(testing::ReadWholeFile(Cont()), cont);
    }
    // Whichever file fails, no logon file may remain, because its presence would let the next
    // logon skip the full download.
    EXPECT_FALSE(platform::FileExists(Logon()));
    Reopen();
    EXPECT_NE(S().ContractQ, nullptr);
    EXPECT_TRUE(AsksFullDownload());
    // The session ends and the files go, so the next round cannot load what this one left.
    ReplaceSession(nullptr);
    for (const char* name : {"NorqInfo.dat", "NorqCont.dat", "logon.dat"}) platform::DeleteFile(folder_.file(name));
    auto session = std::make_unique<TClassAPI>();
    ReplaceSession(std::move(session));
    S().StartupRepository();
  }
}

// The fault: the end of the session stopped the write, and the stopped write deleted the good
// contract file, so the next logon asked for a full download.
TEST_F(RepositoryTest, AContractWriteAtTheSessionEndCompletesAndKeepsTheContracts) {
  SaveGoodFiles();
  const std::string cont = testing::ReadWholeFile(Cont());
  Reopen();
  // Marks the session as ending before the write starts; the write must still run to its end with
  // all contracts.
  S().Ending = true;
  WriteContractFile();
  EXPECT_EQ(testing::ReadWholeFile(Cont()), cont);
  // The write must not take the end of the session for an empty contract queue, which would delete
  // the file.
  EXPECT_EQ(TraceText().find("No contracts saved. Deleting"), std::string::npos);
}

// The fault: a write that a newer one had replaced cleared ContractsWriting as it ended, so a
// waiter took the newer write, not yet begun, for done.
TEST_F(RepositoryTest, AWriteReplacedByANewerOneLeavesTheFlagToIt) {
  Download();
  // Each write of the contract file waits in the fault hook until it is let go.
  struct Gate {
    // The mutex guards both counters. The writer raises the first when it arrives in the hook, and
    // the test raises the second to let one more write go on.
    std::mutex lock;
    std::condition_variable changed;
    int entered = 0;
    int released = 0;
    bool Wait(const std::function<bool()>& done) {
      std::unique_lock held(lock);
      // The lock is given up while waiting and held again when the condition is checked. The time
      // limit makes a write that never comes fail the test instead of hanging it.
      return changed.wait_for(held, std::chrono::seconds(60), done);
    }
    void Release() {
      std::lock_guard held(lock);
      // Lets exactly one more write pass: with the count at 1 the first write goes on, while the
      // second, whose turn is 2, still waits.
      ++released;
      changed.notify_all();
    }
  };
  // Shared with the hook, which runs on the writer's thread and may still use it when the test
  // function has returned early.
  const auto gate = std::make_shared<Gate>();
  S().FileWriteFault = [gate, cont = Cont()](const std::string& name, std::size_t size) {
    // Other files are written in full without waiting, so the gate counts contract writes only.
    if (name != cont) return size;
    std::unique_lock held(gate->lock);
    const int turn = ++gate->entered;
    gate->changed.notify_all();
    gate->changed.wait_for(held, std::chrono::seconds(60), [&] { return gate->released >= turn; });
    return size;
  };
  StartContractDataWrite(S());
  ASSERT_TRUE(gate->Wait([&] { return gate->entered >= 1; }));
  // The first write is known to be inside the hook at this point, so the second request surely
  // arrives while the first is unfinished.
  StartContractDataWrite(S());
  gate->Release();
  // The newer write begins once the first has ended.
  ASSERT_TRUE(gate->Wait([&] { return gate->entered >= 2; }));
  // The first write has ended and the second is held in the hook. The flag and the event must
  // describe the second, so the contracts still count as being written and not yet as saved.
  EXPECT_TRUE(S().ContractsWriting);
  EXPECT_FALSE(S().ContractsSaved.IsSet());
  gate->Release();
  EXPECT_TRUE(testing::WaitFor([this] { return !S().ContractsWriting; }));
  EXPECT_TRUE(S().ContractsSaved.IsSet());
}

// A lookup that holds the model lock while the contract file is read merges the read itself
// instead of waiting for a thread that needs the lock.
TEST_F(RepositoryTest, ALookupHoldingTheModelLockGetsTheContractsOfTheFile) {
  // The contracts run from D100000 to D101999, so the lookup below asks for the last one.
  Download(2000);
  WriteContractFile();
  LogOff();
  Reopen();
  // The orders go first: none may keep a freed contract.
  S().OrderQ->Clear();
  // With the queue empty, a contract found below can only have come from the new read.
  S().ContractQ->Clear();
  {
    // The lock is held from before the read starts until after the lookup, so the reading thread
    // has no chance to merge its result itself.
    std::lock_guard model(S().ModelLock);
    StartContractDataRead(S());
    EXPECT_TRUE(S().ContractsReading);
    TContractItem* found = S().ContractQ->GetContractItem("LME", "CU", "D101999", std::chrono::seconds(60));
    EXPECT_NE(found, nullptr);
    // The flag drops within the lookup, which shows that the merge was finished on this thread and
    // under this lock.
    EXPECT_FALSE(S().ContractsReading);
  }
  EXPECT_EQ(S().ContractQ->Count(), 2000);
}

// A read done while another thread holds the model lock is handed over, not waited for: it
// stays staged while the holder keeps the lock, and the heartbeat's step merges it.
TEST_F(RepositoryTest, AReadDoneWhileTheModelLockIsHeldIsMergedByTheHeartbeat) {
  Download(2000);
  WriteContractFile();
  LogOff();
  Reopen();
  // The orders go first: none may keep a freed contract.
  S().OrderQ->Clear();
  S().ContractQ->Clear();
  {
    // Held while the read runs, so that the reader finishes but cannot put its contracts into the
    // queue.
    std::lock_guard model(S().ModelLock);
    StartContractDataRead(S());
    // This flag says that the file has been read and its contracts wait to be merged; the reading
    // flag stays up until the merge is done.
    ASSERT_TRUE(testing::WaitFor([this] { return S().ContractsStaged.load(); }));
    EXPECT_TRUE(S().ContractsReading);
    EXPECT_EQ(S().ContractQ->Count(), 0);
  }
  // Called directly in place of the heartbeat, after the lock has been given up at the end of the
  // block.
  MergeStagedContracts(S());
  EXPECT_FALSE(S().ContractsReading);
  EXPECT_EQ(S().ContractQ->Count(), 2000);
}

TEST_F(RepositoryTest, ReadsStopCleanlyWhenResetOrEnded) {
  Download(2000);
  WriteContractFile();
  LogOff();
  // Round 0 resets while a lookup may be running, round 1 after the lookup is done, and round 2
  // ends the session during the read. None of these sessions is logged on, so their emptied queues
  // never replace the file and each round finds 2000 contracts again.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto session = std::make_unique<TClassAPI>();
    ReplaceSession(std::move(session));
    S().StartupRepository();
    ASSERT_EQ(S().ContractQ->Count(), 2000);
    // Read the file again into an empty queue, and stop the read on the way; the orders go
    // first, so that none keeps a freed contract.
    S().OrderQ->Clear();
    S().ContractQ->Clear();
    StartContractDataRead(S());
    if (round < 2) {
      // The lookup holds the model lock and may merge the read itself, which makes it compete with
      // the reset for the lock.
      std::thread lookup([session = &S()] {
        std::lock_guard model(session->ModelLock);
        session->ContractQ->GetContractItem("LME", "CU", "D100500", std::chrono::seconds(60));
      });
      // Either thread may get the lock first. If the lookup wins, the reset empties what it
      // merged; if the reset wins, the lookup must not bring contracts back. Both orders have to
      // end with an empty queue.
      if (round == 0) {
        std::lock_guard model(S().ModelLock);
        S().ResetRepository();
      }
      // The thread uses the session through a plain pointer, so it must have ended before the
      // session is replaced.
      lookup.join();
      if (round == 1) S().ResetRepository();
      EXPECT_FALSE(S().ContractsReading);
      EXPECT_EQ(S().ContractQ->Count(), 0);
    }
    ReplaceSession(nullptr);  // round 2: ends while the read may still run
  }
  auto session = std::make_unique<TClassAPI>();
  ReplaceSession(std::move(session));
}

TEST_F(RepositoryTest, ResetTransactionsQueuesOneResetAndKeepsReferenceData) {
  Download();
  // What the download queued is dropped so that the count below is that of the reset alone.
  ClearCallbacks();
  // A value other than zero, so the check below shows that the reset clears it.
  S().HeldOrderCounter = 4;
  S().ResetTransactions();
  EXPECT_EQ(QueuedCallbackCount(), 1u);
  EXPECT_EQ(TakeCallback()->kind, nqOrderBookReset);
  EXPECT_EQ(S().UserMessageQ->Count(), 0);
  EXPECT_EQ(S().HeldOrderCounter, 0);
  EXPECT_TRUE(S().Relogging);
  // The single exchange and the three contracts are reference data and stay, while the messages
  // are gone.
  EXPECT_EQ(S().ExchangeQ->Count(), 1);
  EXPECT_EQ(S().ContractQ->Count(), 3);
}

TEST_F(RepositoryTest, ResetRepositoryEmptiesEveryQueueAndItsLinks) {
  Download();
  TTraderAccountItem* account = S().TraderAccountQ->FindOrAdd("ACC1");
  // Adds a link from an account to a contract, so the reset has to empty queues whose items point
  // at one another.
  account->FillContracts.push_back(S().ContractQ->ItemAt(0));
  S().ResetRepository();
  for (const TIndexList* list : std::initializer_list<const TIndexList*>{
           S().ExchangeQ.get(), S().CommodityQ.get(), S().ContractQ.get(), S().ContractTemplates.get(),
           S().OrderTypeQ.get(), S().TraderAccountQ.get(), S().ExchangeRateQ.get(), S().UserMessageQ.get()}) {
    EXPECT_EQ(list->Count(), 0) << list->Name();
  }
  // The position list and the name index refer to the same contracts as the main list and must be
  // emptied with it.
  EXPECT_TRUE(S().ContractQ->Positions().empty());
  EXPECT_EQ(S().ContractQ->ByName().Count(), 0);
}

// A key is the trimmed sequence filled up with zeros on the left to 20 characters, so text order
// is number order for sequences without a sign: "9" comes before "10". A negative one keeps its
// sign next to its digits.
TEST(UserMessageQueue, KeysKeepNumericOrderAndNeverCollide) {
  struct Case {
    std::string sequence;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"5", std::string(19, '0') + "5"},
      {" 12 ", std::string(18, '0') + "12"},
      {"-3", std::string(18, '0') + "-3"},
      {"12345678901", std::string(9, '0') + "12345678901"},
  };
  for (const Case& c : cases) EXPECT_EQ(TUserMessageQ::MakeKey(c.sequence), c.key) << c.sequence;

  TUserMessageQ queue;
  // The two long sequences share their last ten digits, so a key cut to ten characters would take
  // them for the same message.
  for (const char* sequence : {"10", "9", "12345678901", "22345678901", "-1", "-2"}) {
    auto message = std::make_unique<TUserMessage>();
    message->Sequence = sequence;
    EXPECT_TRUE(queue.AddItem(std::move(message)).inserted) << sequence;
  }
  auto duplicate = std::make_unique<TUserMessage>();
  duplicate->Sequence = "9";
  EXPECT_FALSE(queue.AddItem(std::move(duplicate)).inserted);
  std::vector<std::string> order;
  for (std::int32_t i = 0; i < queue.Count(); ++i) order.push_back(queue.ItemAt(i)->Sequence);
  // Negative sequences come before the others, but among themselves they follow their text, which
  // puts -1 ahead of -2.
  EXPECT_EQ(order, (std::vector<std::string>{"-1", "-2", "9", "10", "12345678901", "22345678901"}));
  ASSERT_NE(queue.FindBySequence(" 10 "), nullptr);
  // These digits are the end of both long sequences, so only a comparison of the whole key gives
  // no match.
  EXPECT_EQ(queue.FindBySequence("2345678901"), nullptr);
}

TEST_F(RepositoryTest, DownloadCompleteKeepsTheLogonRecordUntilLogOff) {
  S().UserName = "bob";
  S().LogonSequence = 7;
  S().LastLogonDate = 20240105;
  S().Seq = "12";
  S().DBID = "DB2";
  // With false the record takes the sequence, date, database sequence and database ID from the
  // session. It stays in memory: the file appears only at log-off.
  KeepLogonRecord(S(), false);
  const TUserLogon* logon = S().UserLogonQ->GetLogon();
  ASSERT_NE(logon, nullptr);
  EXPECT_EQ(logon->Sequence, 7);
  EXPECT_EQ(logon->LastDate, 20240105);
  EXPECT_EQ(logon->DBSequence, "12");
  EXPECT_EQ(logon->DBIdentifier, "DB2");
  EXPECT_FALSE(platform::FileExists(Logon()));
  // The second call replaces the record instead of adding one, and with true the database sequence
  // is left empty.
  KeepLogonRecord(S(), true);
  EXPECT_EQ(S().UserLogonQ->Count(), 1);
  EXPECT_GT(S().UserLogonQ->GetLogon()->LastDate, 20240000);
  EXPECT_TRUE(S().UserLogonQ->GetLogon()->DBSequence.empty());
}

TEST_F(RepositoryTest, UserMessageIDsCountDownBelowTheStoredOnes) {
  AddMessage("5");
  AddMessage("-3");
  // A sequence that is not a number must not disturb the search for the lowest one, which here is
  // -3.
  AddMessage("abc");
  S().AdjustUserMessageID();
  EXPECT_EQ(S().NextUserMessageID(), -4);
  EXPECT_EQ(S().NextUserMessageID(), -5);
}

// Compares the figures worked out from received fills with those found after loading, and then the
// bytes of a second save.
TEST_F(RepositoryTest, FillsPositionsAndTotalsAreTheSameAfterARestart) {
  Download();
  // Gives the point a value so that the profit is not zero; an all-zero result would compare equal
  // after a load that had lost the fills.
  S().CommodityQ->ItemAt(0)->OnePoint = 25;
  TContractItem* contract = S().ContractQ->FindByName("LME", "CU", "D100000");
  ASSERT_NE(contract, nullptr);
  struct Spec {
    const char* id;
    TPurchase side;
    std::int32_t lots;
    double price;
    const char* time;
    TFillType type;
  };
  // The fills are listed in neither ID nor time order and use three fill types, with buys and
  // sells at different prices, so the load has to restore more than a simple sum.
  const Spec specs[] = {{"11", TPurchase::Buy, 3, 100, "090000", TFillType::fltpFILL},
                        {"13", TPurchase::Sell, 1, 104, "093000", TFillType::fltpFILL},
                        {"12", TPurchase::Buy, 2, 100, "091500", TFillType::fltpRETAINED},
                        {"14", TPurchase::Sell, 1, 105, "094000", TFillType::fltpEXTERNAL}};
  for (const Spec& spec : specs) {
    auto fill = std::make_unique<TFill>();
    fill->FillID = spec.id;
    // Every fill gets an order ID of its own, fill 11 for example 911.
    fill->OrderID = std::string("9") + spec.id;
    fill->SetAccountName("ACC1");
    fill->BuySell = spec.side;
    fill->Lots = spec.lots;
    fill->Price = spec.price;
    fill->FillType = spec.type;
    fill->SetDateFilled("20240105");
    fill->SetTimeFilled(spec.time);
    fill->SetContract(contract);
    // The queue takes the fill over, and the position step below works on the stored object
    // through this pointer.
    TFill* added = fill.get();
    ASSERT_TRUE(S().FillQ->Add(std::move(fill)).inserted);
    ApplyReceivedFill(*S().PositionModel, *added);
  }
  // Looks everything up by name on each call, because the restart between the two calls destroys
  // the objects the first one saw.
  auto figures = [this] {
    TContractItem* held = S().ContractQ->FindByName("LME", "CU", "D100000");
    const TPositionRecord* record = held != nullptr ? held->Positions().Find("ACC1") : nullptr;
    const auto* orders = held != nullptr ? S().TraderAccountQ->FindOrAdd("ACC1")->MarginOrders.Find(*held) : nullptr;
    if (record == nullptr || orders == nullptr) {
      // A failure is recorded without leaving the lambda, as an ASSERT would return nothing from a
      // function that has to return a vector.
      ADD_FAILURE() << "no position or margin orders in the contract";
      return std::vector<double>{};
    }
    const ContractPosition total = GetTotalPos(*S().PositionModel, "ACC1", false);
    const std::size_t margin = orders->Items().size();
    // All figures go into one list of doubles so that a single comparison covers them. They are
    // compared exactly: the load must arrive at the same results and not just close ones.
    return std::vector<double>{record->TickPL, double(record->Buys), double(record->Sells),
                               double(record->Netted.TotalLots()), record->Netted.AveragePrice(),
                               total.PL, double(total.Buys), double(total.Sells),
                               double(margin), double(S().FillQ->Count())};
  };
  const std::vector<double> before = figures();
  // Entry 5 is the total profit.
  EXPECT_NE(before[5], 0);
  WriteContractFile();
  LogOff();
  const std::string info = testing::ReadWholeFile(Info());

  Reopen();
  EXPECT_TRUE(S().RepositoryValid);
  EXPECT_EQ(figures(), before);
  // Saved again, the same bytes: nothing was applied twice.
  S().LoggedOn = true;
  WriteContractFile();
  LogOff();
  EXPECT_EQ(testing::Hex(testing::ReadWholeFile(Info())), testing::Hex(info));
}

// The three files as an earlier build saved them after Download() and the log-off, less the
// header text, "NorqInfo.dat" in the pieces around its order section: stored files must keep
// loading, and must be saved again byte for byte.
constexpr std::string_view kStoredInfoHead =
    "9D E9 D2 A5 0B 01 03 42 4F 31 00 00 00 00 01 00 00 04 41 43 43 31 01 03 47 42 50 00 40 0A D7 A3 "
    "70 3D CA FE 3F 01 00 00 00 00 00 00 00 04 58 4C 4D 45 03 4C 4D 45 00 00 00 00 00 01 03 55 53 44 "
    "03 4C 4D 45 00 00 02 43 55 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 01 "
    "46 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 4C 4D 45 02 43 55 01 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 44 31 30 30 30 30 30 08 4C "
    "4D 45 01 43 55 01 46 00 00 00 00 00 00 00 80 FF 3F 02 58 44 08 32 30 32 37 31 30 30 31 00 00 00 "
    "00 00 00 00 80 FF 3F 01 46 00 00 00 00 01 00 00 03 4C 4D 45 00 05 4C 69 6D 69 74 02 00 00 02 30 "
    "30 00 00";
// The order section's records: a working order numbered by the host, then a held one.
constexpr std::string_view kStoredWorkingOrder =
    "03 38 31 31 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 38 31 31 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 00 00 00 00 00 00 00 00 04 41 43 "
    "43 31 00 00 00 00 00 00 00 00 00 00 00 00 03 4C 4D 45 02 43 55 07 44 31 30 30 30 30 30 05 4C 69 "
    "6D 69 74";
// Kept apart from the working order so that the test can add it to the file it loads and leave it
// out of the bytes it expects back.
constexpr std::string_view kStoredHeldOrder =
    "02 53 34 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 53 34 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0F 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 00 00 00 00 00 00 00 00 04 41 43 43 31 "
    "00 00 00 00 01 00 00 00 00 00 00 00 03 4C 4D 45 02 43 55 07 44 31 30 30 30 30 30 05 4C 69 6D 69 "
    "74";
// Follows directly after the last order record, whichever orders the case includes.
constexpr std::string_view kStoredInfoTail =
    "00 02 07 74 65 78 74 20 2D 32 00 02 2D 32 00 06 74 65 78 74 20 37 01 01 37 01 01 06 4D 61 72 67 "
    "69 6E 01 08 32 30 32 34 30 31 30 35 06 4D 61 72 67 69 6E 04 0B 72 65 70 6F 72 74 20 74 65 78 74 "
    "01 01 20 00 9C 17 01 41 03 4C 4D 45 02 43 55 01 20 04 41 43 43 31 06 53 54 41 4D 50 31";
// Also compared as text with the saved file, so its letter case and spacing must stay as
// testing::Hex writes them.
constexpr std::string_view kStoredContracts =
    "9D E9 D2 A5 0B 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "07 44 31 30 30 30 30 30 08 4C 4D 45 01 43 55 01 46 00 00 00 00 00 00 00 80 FF 3F 02 58 44 08 32 "
    "30 32 37 31 30 30 31 00 00 00 00 00 00 00 80 FF 3F 01 46 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 44 31 30 30 30 30 31 08 4C 4D 45 01 43 55 "
    "01 46 00 00 00 00 00 00 00 80 FF 3F 02 58 44 08 32 30 32 37 31 30 30 32 00 00 00 00 00 00 00 80 "
    "FF 3F 01 46 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 07 44 31 30 30 30 30 32 08 4C 4D 45 01 43 55 01 46 00 00 00 00 00 00 00 80 FF 3F 02 58 44 "
    "08 32 30 32 37 31 30 30 33 00 00 00 00 00 00 00 80 FF 3F 01 46 00 00 00 00";
// Read at the start of each case and compared again after the log-off, like the contract bytes.
constexpr std::string_view kStoredLogon =
    "9D E9 D2 A5 0B 01 03 44 42 31 02 31 37 A9 DB A6 13 02 39 39 2A 03 62 6F 62";

std::string FromHex(std::string_view hex) {
  std::string bytes;
  // Each byte takes three characters, two digits and a space, and the last one has no space after
  // it. For "9D E9" the loop reads at 0 and 3 and stops at 6.
  for (std::size_t at = 0; at + 1 < hex.size(); at += 3) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
  }
  return bytes;
}

// An earlier build also stored held orders: such a file loads whole, the held order held
// again, and is saved again to the same bytes but for the held order.
TEST_F(RepositoryTest, FilesOfAnEarlierBuildLoadAndAreSavedAgainToTheSameBytes) {
  // The stored pieces leave out the header, so the running program's own is put in front when
  // writing and cut off again before comparing.
  const std::string header = DataFileHeaderText();
  const std::string head = FromHex(kStoredInfoHead);
  const std::string working = FromHex(kStoredWorkingOrder);
  const std::string tail = FromHex(kStoredInfoTail);
  struct Case {
    const char* name;
    std::string info;
    bool held;
  };
  // The byte after the head is the number of order records and has to match the pieces that
  // follow: 1 for the working order alone, 2 with the held one.
  const Case cases[] = {
      {"a working order", head + '\x01' + working + tail, false},
      {"a working and a held order", head + '\x02' + working + FromHex(kStoredHeldOrder) + tail, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Info(), header + c.info);
    WriteBytes(Cont(), header + FromHex(kStoredContracts));
    WriteBytes(Logon(), header + FromHex(kStoredLogon));
    Reopen();
    ASSERT_TRUE(S().RepositoryValid);
    EXPECT_EQ(S().LogonSequence, 42);
    EXPECT_EQ(S().LogonStamp, "STAMP1");
    ASSERT_EQ(S().ContractQ->Count(), 3);
    for (int i = 0; i < 3; ++i) {
      const TContractItem* contract = S().ContractQ->ItemAt(i);
      EXPECT_EQ(contract->ContractDateName, "D" + std::to_string(100000 + i));
      // The expected dates follow the rule in Download: 20271001, 20271002 and 20271003.
      EXPECT_EQ(contract->ExpiryDate(), "2027" + std::to_string(1001 + i));
      EXPECT_EQ(contract->CommodityStr(), "CU");
    }
    EXPECT_EQ(S().ContractQ->Positions().size(), 1u);
    ASSERT_EQ(S().ExchangeRateQ->Count(), 1);
    // The rate is compared exactly, since a stored double has to come back with the same bits.
    EXPECT_EQ(S().ExchangeRateQ->ItemAt(0)->Rate, 0.79);
    ASSERT_EQ(S().UserMessageQ->Count(), 2);
    ASSERT_EQ(S().MarginRatingQ->Count(), 1);
    const TOrderItem* order = S().OrderQ->GetCurrentOrder("811");
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->OrderStatus, TOrderStatus::osWorking);
    EXPECT_EQ(order->Contract, S().ContractQ->FindByName("LME", "CU", "D100000"));
    if (c.held) {
      const TOrderItem* held = S().OrderQ->GetCurrentOrder("S4");
      ASSERT_NE(held, nullptr);
      EXPECT_EQ(held->OrderStatus, TOrderStatus::osHeldOrder);
      EXPECT_TRUE(S().OrderQ->HasHeldOrderContract("LMECUD100000"));
      // Held numbering goes on after the loaded S4, unlike a start without held orders, which
      // begins at S1.
      EXPECT_EQ(S().NewHeldOrderID(), "S5");
    }

    S().LoggedOn = true;
    WriteContractFile();
    LogOff();
    // Both cases expect the same bytes, with a count of 1 and the working order only, because a
    // held order is loaded but not stored again.
    EXPECT_EQ(testing::Hex(testing::ReadWholeFile(Info()).substr(header.size())),
              testing::Hex(head + '\x01' + working + tail));
    EXPECT_EQ(testing::Hex(testing::ReadWholeFile(Cont()).substr(header.size())), kStoredContracts);
    EXPECT_EQ(testing::Hex(testing::ReadWholeFile(Logon()).substr(header.size())), kStoredLogon);
  }
}

}  // namespace
}  // namespace razadur
