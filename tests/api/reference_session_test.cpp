// Reference-data sessions through the exports against the simulated host and price feed: the
// download, its changes, the fixed-width forms, and the data files kept between sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/simulated_session.h"
#include "support/callback_fixture.h"
#include "support/session_fixture.h"
#include "session/session.h"
#include "hostsim/logon_host.h"
#include "hostsim/order_desk.h"
#include "hostsim/reference_download.h"
#include "hostsim/sim_server.h"
#include "hostsim/tag_value_writer.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/order_queue.h"
#include "platform/corvalinx_library.h"
#include "platform/replace_file.h"
#include "razadur.h"

namespace razadur {
namespace {

using hostsim::LogonHost;

constexpr const char* kUser = "trader1";
constexpr const char* kPassword = "Clear9Secret";
constexpr const char* kKey = "SIMKEY-7f3a9";
// The "Flg" text a logon carries when it asks for the full download. LogOnAndDownload returns that
// field as the host received it, and the tests compare it as a whole text.
constexpr const char* kFullDownloadFlags = "126";
// The same field when the loaded files were good enough to start from, so the host sends a partial
// download.
constexpr const char* kNoFullDownloadFlags = "124";

// What the exports show of the model.
struct ExportedModel {
  // Sets, so two sessions compare equal whatever order the exports list their items in. Names that
  // repeat collapse into one entry.
  std::set<std::string> exchanges, commodities, contracts, accounts;
  // Counted, not named: two models with the same number of strategies count as equal here even if
  // the strategies differ.
  int strategies = 0;
  bool operator==(const ExportedModel&) const = default;
};

// GoogleTest finds this by argument lookup and prints it when a comparison fails. It shows sizes,
// so two models that differ by one name but not in number print alike.
void PrintTo(const ExportedModel& model, std::ostream* out) {
  *out << model.exchanges.size() << " exchanges, " << model.commodities.size() << " commodities, "
       << model.contracts.size() << " contracts, " << model.strategies << " strategies, " << model.accounts.size()
       << " accounts";
}

// Builds the model through the exports alone. A block whose count export does not answer
// NQ_SUCCESS is skipped, so a session that refuses to answer gives an empty model, not a failure.
// This lets a test poll it with WaitFor until the items have arrived.
ExportedModel ReadModel() {
  ExportedModel model;
  std::int32_t count = 0;
  if (nqCountExchanges(&count) == NQ_SUCCESS) {
    for (std::int32_t i = 0; i < count; ++i) {
      TExchangeRec record{};
      EXPECT_EQ(nqGetExchange(i, &record), NQ_SUCCESS);
      model.exchanges.insert(record.Name);
    }
  }
  if (nqCountCommodities(&count) == NQ_SUCCESS) {
    for (std::int32_t i = 0; i < count; ++i) {
      TCommodityRec record{};
      EXPECT_EQ(nqGetCommodity(i, &record), NQ_SUCCESS);
      // The currency is part of the entry, so a commodity that arrives with another currency makes
      // the models differ.
      model.commodities.insert(std::string(record.Exchange) + "/" + record.Name + "/" + record.Currency);
    }
  }
  if (nqCountContracts(&count) == NQ_SUCCESS) {
    for (std::int32_t i = 0; i < count; ++i) {
      TExtendedContractRec record{};
      EXPECT_EQ(nqGetExtendedContract(i, &record), NQ_SUCCESS);
      // More than one leg marks a strategy. It is counted and left out of the names and of the
      // lookup by name below.
      if (record.NumberOfLegs > 1) {
        model.strategies += 1;
        continue;
      }
      model.contracts.insert(std::string(record.Exchange) + "/" + record.ContractName + "/" + record.ContractDate);
      // Looks the contract up again by the names just read, so the list by index and the lookup by
      // name are checked against one another.
      TContractRec byName{};
      EXPECT_EQ(nqGetContractByName(record.Exchange, record.ContractName, record.ContractDate, &byName), NQ_SUCCESS);
      EXPECT_STREQ(byName.ContractDate, record.ContractDate);
    }
  }
  if (nqCountTraders(&count) == NQ_SUCCESS) {
    for (std::int32_t i = 0; i < count; ++i) {
      TTraderRec record{};
      EXPECT_EQ(nqGetTrader(i, &record), NQ_SUCCESS);
      model.accounts.insert(record.TraderAccount);
    }
  }
  return model;
}

// The servers live as long as the test while sessions come and go through StartSession, and the
// client folder carries the data files from one session to the next. Host-side counts such as the
// logons and the full downloads therefore run on over the sessions of a test.
class ReferenceSessionTest : public FrameTest {
 protected:
  static constexpr std::chrono::seconds kLinkLimit{30};

  void SetUp() override {
    FrameTest::SetUp();
    // 3 exchanges of 4 commodities make the 12 commodities the first test counts. The sizes must
    // be set before BuildReferenceDownload reads them below, and ExpectedContracts works from the
    // same values.
    config.exchanges = 3;
    config.commoditiesPerExchange = 4;
    config.futuresPerCommodity = 8;
    logonHost.AddUser(kUser, kPassword);
    logonHost.SetKeyReply(LogonHost::KeyReply::WithKey, kKey);
    logonHost.SetAcceptFields({{"TA", "ACCOUNT0"}, {"Txt", "Welcome"}, {"Flg", "05C000000"}});
    logonHost.SetDownload(hostsim::BuildReferenceDownload(config));
    logonHost.SetFreshGrants(5001, 20);
  }
  void TearDown() override {
    // The result is ignored, because a test may have logged off already. The session ends before
    // the base class takes down what it set up.
    nqLogOff();
    Reset();
    FrameTest::TearDown();
  }

  // A new session that loads whatever the client folder holds.
  void StartSession() {
    // Ends a session still running, whose log-off saves its files before the new session loads the
    // folder. With none running the result does not matter.
    nqLogOff();
    // Count runs over the whole of this list, so a download-complete callback of the previous
    // session would end the wait in LogOnAndDownload at once.
    seen.clear();
    // A fatal assertion in a helper returns from the helper alone. The macro makes this method
    // stop too, before it registers callbacks on a session that did not start.
    ASSERT_NO_FATAL_FAILURE(testing::StartSimulatedSession(hostServer, priceServer, 0));
    ASSERT_EQ(nqRegisterCallback(nqDataDLComplete, testing::Notifier<nqDataDLComplete>()), NQ_SUCCESS);
    using Register = std::int32_t(NQ_CALL*)(std::int32_t, nqCallbackProcedure);
    // The recorders put what they receive into the shared Deliveries, from where Collect takes it.
    // The kind stands in both the registration and the recorder's template argument, and the two
    // must match.
    const std::vector<std::tuple<Register, std::int32_t, nqCallbackProcedure>> registrations = {
        {&nqRegisterContractCallback, nqContractAdded, testing::Recorder<nqContractAdded>()},
        {&nqRegisterContractCallback, nqContractDeleted, testing::Recorder<nqContractDeleted>()},
        {&nqRegisterContractCallback, nqContractUpdate, testing::Recorder<nqContractUpdate>()},
        {&nqRegisterExchangeRateCallback, nqExchangeRate, testing::Recorder<nqExchangeRate>()},
        {&nqRegisterExchangeCallback, nqExchangeUpdated, testing::Recorder<nqExchangeUpdated>()},
        {&nqRegisterCommodityCallback, nqCommodityUpdated, testing::Recorder<nqCommodityUpdated>()},
        {&nqRegisterTraderAddedCallback, nqTraderAdded, testing::Recorder<nqTraderAdded>()},
        {&nqRegisterOrderTypeUpdateCallback, nqOrderTypeUpdate, testing::Recorder<nqOrderTypeUpdate>()},
    };
    for (const auto& [add, kind, procedure] : registrations) ASSERT_EQ(add(kind, procedure), NQ_SUCCESS) << kind;
    ASSERT_EQ(nqSetPriceHandShake(1, 2), NQ_SUCCESS);
    // Kept so that a test can look at the queues before the logon, when the exports do not answer
    // yet. It is renewed here for each session and must not be used after a log-off.
    session = Session();
  }

  // Logs on and waits for the download-complete callback; the "Flg" of the logon.
  std::string LogOnAndDownload() {
    // The host keeps the logons of earlier sessions, so the number before this one tells whether a
    // new logon arrived. Without it the flags of an old logon could be returned as this one's.
    const std::size_t logons = logonHost.Logons().size();
    const int writes = ContractFileWrites();
    // A text that matches neither flags constant, so the caller's comparison fails and shows the
    // reason.
    if (!SendLogon()) return "not sent";
    // Count covers everything since StartSession, so this waits for the first download of a
    // session. A second call within the same session would find the old callback and not wait.
    EXPECT_TRUE(testing::WaitFor([this] { return Count(nqDataDLComplete) > 0; }, kLinkLimit));
    // A log-off before the contract file is written after the download leaves none.
    EXPECT_TRUE(testing::WaitFor([&] { return ContractFileWrites() > writes; }, kLinkLimit));
    const auto all = logonHost.Logons();
    return all.size() > logons ? all.back().flags : std::string();
  }

  // An order entered and answered working by the host: the data files then hold an order
  // book and the order's contract, which a session needs to start from them.
  std::string PlaceWorkingOrder() {
    // The order goes in only once the price feed link is up.
    EXPECT_TRUE(testing::WaitFor([] { return LinkConnected(*Session(), TPriceSource::psPriceFeed); }, kLinkLimit));
    const TNewOrderRec order = testing::SimulatedLimitOrder('B', 1, "100");
    // Zeroed, so a refused order leaves an empty text and the wait below names no stray
    // identifier.
    char id[11] = {};
    EXPECT_EQ(nqAddOrder(&order, id), NQ_SUCCESS);
    EXPECT_TRUE(testing::WaitFor([&] { return IsWorking(id); }, kLinkLimit)) << id;
    return id;
  }
  // Reads the session directly under its model lock, because the order's status changes while the
  // test polls. The pointer is used inside the lock only. An order not in the queue yet counts as
  // not working, so the wait can begin straight after nqAddOrder. A session must exist.
  static bool IsWorking(const std::string& id) {
    TClassAPI* current = Session();
    std::lock_guard lock(current->ModelLock);
    const TOrderItem* order = current->OrderQ->GetCurrentOrder(id);
    return order != nullptr && order->OrderStatus == TOrderStatus::osWorking;
  }

  // Readies the session and sends the logon once the host's key is there.
  bool SendLogon() { return testing::ReadyAndLogOn(kUser, kPassword, kLinkLimit); }

  // The contract file writes the trace shows ("Writing N contracts...").
  int ContractFileWrites() const {
    const std::string text = TraceText();
    int writes = 0;
    // Counts by the wording of the trace line, such as "Writing 12 contracts...", line end
    // included. If that message changes, the count stays where it was and LogOnAndDownload runs
    // into its time limit.
    for (std::size_t at = text.find(" contracts...\n"); at != std::string::npos; at = text.find(" contracts...\n", at + 1)) {
      writes += 1;
    }
    return writes;
  }

  // Moves the deliveries to the end of the list, so they keep their order over several calls. A
  // test that walks "seen" itself must call this, or a method that does, beforehand.
  void Collect() {
    for (auto& entry : testing::Deliveries::Instance().Take()) seen.push_back(std::move(entry));
  }
  // The number since StartSession, not since the last call. A count of 1 for the download-complete
  // callback late in a test thus also shows that no second one came.
  int Count(std::int32_t kind) {
    Collect();
    return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const auto& e) { return e.kind == kind; }));
  }
  // The reference callbacks seen since the download-complete one.
  std::vector<std::int32_t> KindsAfterDownload() {
    Collect();
    std::vector<std::int32_t> kinds;
    bool after = false;
    for (const auto& entry : seen) {
      // Logon status and link state may come at any moment and are left out. From logon status,
      // download complete, commodity updated, link state, contract update the result is commodity
      // updated, contract update.
      if (after && entry.kind != nqLogonStatus && entry.kind != nqHostLinkStateChange) kinds.push_back(entry.kind);
      // Set after the test above, so the first download-complete entry is not in the result. A
      // second one would be, and would break the comparison with the expected list.
      after = after || entry.kind == nqDataDLComplete;
    }
    return kinds;
  }
  // The name is appended as it is, so the client path has to end with its separator.
  std::string DataFile(const char* name) const { return folder.clientPath() + name; }
  int ExpectedContracts() const { return hostsim::DownloadContractCount(config); }

  hostsim::ReferenceDownloadConfig config;
  // Declared ahead of the logon host and the order desk, which are built on the servers. Members
  // are built in this order and destroyed in reverse, so the servers outlive both.
  hostsim::SimServer hostServer{"host"};
  hostsim::SimServer priceServer{"price"};
  LogonHost logonHost{hostServer, &priceServer};
  hostsim::OrderDesk desk{hostServer};
  std::vector<testing::DeliveredCallback> seen;
  TClassAPI* session = nullptr;
};

// The download raises no callback per item. After it, changes do, in the order the host sent them.
TEST_F(ReferenceSessionTest, DownloadArrivesWholeAndLaterChangesRaiseTheirCallbacks) {
  StartSession();
  EXPECT_EQ(LogOnAndDownload(), kFullDownloadFlags);
  Collect();
  // An added contract or an updated commodity in this list would mean that the download was
  // reported item by item.
  for (const auto& entry : seen) {
    EXPECT_TRUE(entry.kind == nqLogonStatus || entry.kind == nqDataDLComplete || entry.kind == nqHostLinkStateChange)
        << "callback " << entry.kind;
  }
  const ExportedModel model = ReadModel();
  EXPECT_EQ(model.exchanges.size(), 3u);
  EXPECT_EQ(model.commodities.size(), 12u);
  EXPECT_EQ(model.accounts.size(), 3u);
  EXPECT_EQ(model.strategies, 12);
  // Strategies are contracts in the download's count but stand apart in the model, so the two are
  // added up again.
  EXPECT_EQ(static_cast<int>(model.contracts.size()) + model.strategies, ExpectedContracts());
  // Guards the test data: a smaller configuration would still pass the other checks but no longer
  // exercise a download of some size.
  EXPECT_GE(ExpectedContracts(), 300);
  std::int32_t orderTypes = 0;
  ASSERT_EQ(nqCountOrderTypes(&orderTypes), NQ_SUCCESS);
  for (std::int32_t i = 0; i < orderTypes; ++i) {
    TOrderTypeRec record{};
    EXPECT_EQ(nqGetOrderType(i, &record), NQ_SUCCESS);
  }
  char rate[21] = {};
  ASSERT_EQ(nqGetExchangeRate("CUR1", rate), NQ_SUCCESS);
  EXPECT_STREQ(rate, "2.25");
  TExtendedContractRec strategy{};
  ASSERT_EQ(nqGetExtendedContractByName("EXCH2", "COM3", "F202701-F202702", &strategy), NQ_SUCCESS);
  EXPECT_EQ(std::int32_t{strategy.NumberOfLegs}, 2);
  EXPECT_EQ(Count(nqDataDLComplete), 1);

  ASSERT_TRUE(hostServer.SendMerged(hostsim::BuildReferenceChanges()));
  // Compared as a sequence, so a callback that is missing, doubled or out of order fails the test.
  const std::vector<std::int32_t> expected{nqCommodityUpdated, nqContractUpdate, nqContractDeleted, nqTraderAdded,
                                           nqExchangeRate};
  EXPECT_TRUE(testing::WaitFor([&] { return KindsAfterDownload().size() >= expected.size(); }, kLinkLimit));
  EXPECT_EQ(KindsAfterDownload(), expected);
  TCommodityRec commodity{};
  ASSERT_EQ(nqGetCommodityByName("EXCH0", "COM0", &commodity), NQ_SUCCESS);
  EXPECT_STREQ(commodity.Currency, "GBP");
  TContractRec contract{};
  ASSERT_EQ(nqGetContractByName("EXCH0", "COM0", hostsim::FutureName(0).c_str(), &contract), NQ_SUCCESS);
  EXPECT_STREQ(contract.ExpiryDate, "20271231");
  // A deleted contract stays in the model; the caller hears of it.
  const auto deleted = std::find_if(seen.begin(), seen.end(), [](const auto& e) { return e.kind == nqContractDeleted; });
  // An assertion that ends the test, because the next line dereferences the iterator.
  ASSERT_NE(deleted, seen.end());
  // The recorded callback holds the record's bytes, and the contract date is read at its offset in
  // them.
  EXPECT_EQ(deleted->text(offsetof(nqContractCallbackRecord, ContractDate)), hostsim::FutureName(1));
  EXPECT_EQ(nqTraderExists(hostsim::AccountName(1).c_str()), NQ_GENERIC_ERROR);
  TTraderRec trader{};
  ASSERT_EQ(nqGetTraderByName(hostsim::AccountName(0).c_str(), &trader), NQ_SUCCESS);
  EXPECT_STREQ(trader.BackOfficeID, "BO-NEW");
  // The rate deletion comes last and raises no callback: wait for its effect.
  EXPECT_TRUE(testing::WaitFor([&] { return nqGetExchangeRate("CUR1", rate) == NQ_UNKNOWN_CURRENCY; }, kLinkLimit));
  ASSERT_EQ(nqGetExchangeRate("USD", rate), NQ_SUCCESS);
  EXPECT_STREQ(rate, "1.5");
  // The changes came after the download and must not announce a second one.
  EXPECT_EQ(Count(nqDataDLComplete), 1);
}

TEST_F(ReferenceSessionTest, FixedWidthFormsFromThePriceFeedGiveTheSameModelPlainOrCompressed) {
  StartSession();
  LogOnAndDownload();
  // Read while the first session is still logged on. It is the model that both feed sessions below
  // have to reach.
  ExportedModel hostModel = ReadModel();
  hostModel.strategies = 0;  // the strategy has no fixed-width form
  logonHost.SetDownload({hostsim::TagValueWriter("3620").Text()});
  const std::vector<std::string> forms = hostsim::BuildFixedReferenceForms(config);
  // Sessions in other folders that get only 3620 from the host and the rest from the feed:
  // plain frames, then each frame compressed, the letters taken in turn.
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    // The log-off comes before the folder is changed, so the first session saves its files in its
    // own folder and not in the new one.
    nqLogOff();
    Reset();
    // A new empty folder for each pass, so nothing is loaded from files and what the model holds
    // at the end came from the feed.
    testing::TempFolder other;
    SetClientPath(other.clientPath());
    // Counts the "0066" frames the price server has received. They add up over the sessions, so
    // the number before this session is taken first and the wait below looks for a higher one.
    const auto handshakes = [&] {
      const auto frames = priceServer.Frames();
      return std::count_if(frames.begin(), frames.end(), [](const auto& frame) { return frame.code == "0066"; });
    };
    const auto handshakesBefore = handshakes();
    StartSession();
    LogOnAndDownload();
    EXPECT_EQ(ReadModel(), ExportedModel{}) << "nothing downloaded yet";
    // The forms are sent from the server's side, so the new session must have made its handshake
    // with the feed before they go out.
    ASSERT_TRUE(testing::WaitFor([&] { return handshakes() > handshakesBefore; }, kLinkLimit));
    if (compressed) {
      const std::string letters = "ABCDEQ";
      for (std::size_t i = 0; i < forms.size(); ++i) {
        // With six letters, form 0 goes with A, form 5 with Q and form 6 with A again.
        ASSERT_TRUE(priceServer.SendCompressed(forms[i], letters[i % letters.size()]));
      }
    } else {
      ASSERT_TRUE(priceServer.SendMerged(forms));
    }
    // Declared outside the wait, so after a timeout the check below prints the last model read.
    ExportedModel feedModel;
    EXPECT_TRUE(testing::WaitFor([&] {
      feedModel = ReadModel();
      return feedModel == hostModel;
    },
                                 kLinkLimit));
    EXPECT_EQ(feedModel, hostModel);
    // Logged off while the other folder is still there, because the log-off saves files. The path
    // is then set back before the folder object goes out of scope.
    nqLogOff();
    SetClientPath(folder.clientPath());
  }
}

// The files let the next session start without a full download only when they hold an order
// book: without orders the loaded repository is reset and the host sends everything again.
TEST_F(ReferenceSessionTest, LogOffSavesTheFilesAndTheSameUserWithOrdersAsksForNoFullDownload) {
  StartSession();
  ASSERT_EQ(LogOnAndDownload(), kFullDownloadFlags);
  const ExportedModel downloaded = ReadModel();
  ASSERT_EQ(nqLogOff(), NQ_SUCCESS);
  for (const char* name : {"NorqInfo.dat", "NorqCont.dat", "logon.dat"}) {
    EXPECT_TRUE(std::filesystem::exists(DataFile(name))) << name;
  }
  StartSession();
  // The first session saved its files without an order, so its exchanges are not kept and the next
  // logon asks for everything again.
  EXPECT_EQ(session->ExchangeQ->Count(), 0);
  EXPECT_NE(TraceText().find("Reseting the repository..."), std::string::npos);
  ASSERT_EQ(LogOnAndDownload(), kFullDownloadFlags);
  const std::string orderID = PlaceWorkingOrder();
  ASSERT_EQ(nqLogOff(), NQ_SUCCESS);

  StartSession();
  // Loaded before the logon (the exports answer only once logged on).
  EXPECT_EQ(session->ExchangeQ->Count(), 3);
  EXPECT_EQ(session->ContractQ->Count(), ExpectedContracts());
  EXPECT_EQ(LogOnAndDownload(), kNoFullDownloadFlags);
  // The first two sessions took the full download, the third the partial one.
  EXPECT_EQ(logonHost.FullDownloads(), 2);
  EXPECT_EQ(logonHost.PartialDownloads(), 1);
  EXPECT_EQ(ReadModel(), downloaded);
  // The order was placed in the previous session, and the new one has it working again.
  EXPECT_TRUE(IsWorking(orderID));
  EXPECT_EQ(Count(nqDataDLComplete), 1);
}

// A plain function, since the callback takes no captures. The log-off runs on the thread that
// delivers the callback, so the session is ended from within its own delivery.
void NQ_CALL LogOffInsideTheCallback() { nqLogOff(); }

// The fault: the download-complete callback is queued before the contract file is written, and
// a log-off then stopped the write, which deleted the good file of the previous session.
TEST_F(ReferenceSessionTest, ALogOffInOrRightAfterTheDownloadCompleteCallbackKeepsTheFiles) {
  StartSession();
  ASSERT_EQ(LogOnAndDownload(), kFullDownloadFlags);
  // Without an order the next session would drop the loaded files, and the cases could not tell
  // kept files from lost ones.
  PlaceWorkingOrder();
  ASSERT_EQ(nqLogOff(), NQ_SUCCESS);
  struct Case {
    const char* what;
    bool insideCallback;
  };
  for (const Case& c : {Case{"inside the callback", true}, Case{"right after it", false}}) {
    SCOPED_TRACE(c.what);
    StartSession();
    if (c.insideCallback) {
      ASSERT_EQ(nqRegisterCallback(nqDataDLComplete, &LogOffInsideTheCallback), NQ_SUCCESS);
    }
    // SendLogon and not LogOnAndDownload, which also waits for the contract file to be written.
    // That wait would let the moment this test is about go by.
    ASSERT_TRUE(SendLogon());
    if (c.insideCallback) {
      // The callback registered above logs off and records nothing, so the end of the session is
      // the sign that it ran.
      ASSERT_TRUE(testing::WaitFor([] { return Session() == nullptr; }, kLinkLimit));
    } else {
      ASSERT_TRUE(testing::WaitFor([this] { return Count(nqDataDLComplete) > 0; }, kLinkLimit));
      ASSERT_EQ(nqLogOff(), NQ_SUCCESS);
    }
    for (const char* name : {"NorqInfo.dat", "NorqCont.dat", "logon.dat"}) {
      EXPECT_TRUE(std::filesystem::exists(DataFile(name))) << name;
    }
    StartSession();
    // The contracts come from the files here, as the logon has not been sent yet.
    EXPECT_EQ(session->ContractQ->Count(), ExpectedContracts());
    EXPECT_EQ(LogOnAndDownload(), kNoFullDownloadFlags);
    ASSERT_EQ(nqLogOff(), NQ_SUCCESS);
  }
  // The two cases add four logons to the first one, and none of them may ask for a full download.
  EXPECT_EQ(logonHost.FullDownloads(), 1);
}

TEST_F(ReferenceSessionTest, DamagedOrMissingDataFilesLeadToAFullDownload) {
  // A good pair of files, kept aside, damaged in each case.
  StartSession();
  ASSERT_EQ(LogOnAndDownload(), kFullDownloadFlags);
  PlaceWorkingOrder();
  const ExportedModel downloaded = ReadModel();
  ASSERT_EQ(nqLogOff(), NQ_SUCCESS);
  const std::filesystem::path saved = folder.path() / "saved";
  std::filesystem::create_directory(saved);
  for (const char* name : {"NorqInfo.dat", "NorqCont.dat", "logon.dat"}) {
    std::filesystem::copy_file(DataFile(name), saved / name);
  }
  // Cuts the file to half its length.
  const auto truncate = [this](const char* name) {
    std::filesystem::resize_file(DataFile(name), std::filesystem::file_size(DataFile(name)) / 2);
  };
  const auto corrupt = [this](const char* name) {
    std::string bytes = testing::ReadWholeFile(DataFile(name));
    // Keeps the length and the first third and overwrites the rest: of 900 bytes, 300 stay and 600
    // become 0xFF. This reaches a file whose beginning is still good.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 3), bytes.end(), '\xFF');
    // The stream is a temporary, so the file is closed, and its bytes written out, at the end of
    // this statement.
    std::ofstream(DataFile(name), std::ios::binary | std::ios::trunc) << bytes;
  };
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  const std::vector<Case> cases = {
      {"info truncated", [&] { truncate("NorqInfo.dat"); }},
      {"contracts truncated", [&] { truncate("NorqCont.dat"); }},
      {"info corrupted", [&] { corrupt("NorqInfo.dat"); }},
      {"contracts corrupted", [&] { corrupt("NorqCont.dat"); }},
      {"info header corrupted", [&] {
         // Opened for reading and writing without truncation, so the four bytes written replace
         // the header's first four and the rest of the file stays.
         std::fstream file(DataFile("NorqInfo.dat"), std::ios::binary | std::ios::in | std::ios::out);
         file.write("XXXX", 4);
       }},
      {"info missing", [&] { std::filesystem::remove(DataFile("NorqInfo.dat")); }},
      {"contracts missing", [&] { std::filesystem::remove(DataFile("NorqCont.dat")); }},
      {"contracts empty", [&] { std::filesystem::resize_file(DataFile("NorqCont.dat"), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"NorqInfo.dat", "NorqCont.dat", "logon.dat"}) {
      // The log-off of the previous case has written new files, so all three are put back and a
      // case has just its own damage. The option is needed because copying onto an existing file
      // is otherwise an error.
      std::filesystem::copy_file(saved / name, DataFile(name), std::filesystem::copy_options::overwrite_existing);
    }
    // Done before the session starts, since the files are loaded then and not at the logon.
    c.damage();
    StartSession();
    EXPECT_EQ(LogOnAndDownload(), kFullDownloadFlags);
    EXPECT_EQ(ReadModel(), downloaded) << "the model is whole after the full download";
    ASSERT_EQ(nqLogOff(), NQ_SUCCESS);
  }
}

TEST_F(ReferenceSessionTest, ASaveKilledHalfWayLeadsToAFullDownload) {
  StartSession();
  ASSERT_EQ(LogOnAndDownload(), kFullDownloadFlags);
  PlaceWorkingOrder();
  const ExportedModel downloaded = ReadModel();
  ASSERT_EQ(nqLogOff(), NQ_SUCCESS);
  StartSession();
  // Shows that the files are good before the fault, so the full download at the end comes from the
  // broken save.
  ASSERT_EQ(LogOnAndDownload(), kNoFullDownloadFlags);
  // The next save stops half-way through "NorqInfo.dat", as a killed process leaves it.
  Session()->FileWriteFault = [](const std::string& fileName, std::size_t size) {
    return fileName.ends_with("NorqInfo.dat") ? size / 2 : size;
  };
  // The log-off reports success although its save was cut short. The damage shows when the next
  // session loads the file.
  ASSERT_EQ(nqLogOff(), NQ_SUCCESS);
  StartSession();
  EXPECT_EQ(LogOnAndDownload(), kFullDownloadFlags);
  EXPECT_EQ(ReadModel(), downloaded);
}

}  // namespace
}  // namespace razadur
