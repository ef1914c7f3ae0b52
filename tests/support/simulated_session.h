// A session logged on to the simulated host and price feed after a small reference download
// (one exchange, commodity and future, the accounts), with order IDs for the host to grant
// and the host's order desk: the frame that end-to-end tests of the order exports start from.
// Orders can then be put into the model or entered through the exports; the desk records the
// order requests and answers them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hostsim/logon_host.h"
#include "hostsim/order_desk.h"
#include "hostsim/reference_download.h"
#include "hostsim/sim_server.h"
#include "link/link_session.h"
#include "platform/corvalinx_library.h"
#include "razadur.h"
#include "session/session.h"
#include "support/callback_fixture.h"
#include "support/session_fixture.h"
#include "support/simulated_order.h"

namespace razadur::testing {

// A new session against the two simulated servers, not yet ready: nqInitialise, the procedures
// of the logon status, the forced log-out and the host link state, both addresses and the SSL
// library beside the tests. Use it under ASSERT_NO_FATAL_FAILURE.
void StartSimulatedSession(const hostsim::SimServer& host, const hostsim::SimServer& price, std::int32_t loadLocal = 1);
// The logon record of a user: no full download, no client report.
TLogonRec LogonRecord(const char* user, const char* password);
// nqReady, then nqLogOn once the host's key has come; false when a step failed.
bool ReadyAndLogOn(const char* user, const char* password, std::chrono::seconds limit);

class SimulatedSessionTest : public FrameTest {
 protected:
  static constexpr std::chrono::seconds kLimit{30};
  static constexpr const char* kUser = "trader1";
  static constexpr const char* kPassword = "Clear9Secret";

  void SetUp() override {
    FrameTest::SetUp();
    hostsim::ReferenceDownloadConfig config;
    config.exchanges = 1;
    config.commoditiesPerExchange = 1;
    config.futuresPerCommodity = 1;
    config.optionsPerFuture = 0;
    logonHost.AddUser(kUser, kPassword);
    logonHost.SetAcceptFields({{"TA", hostsim::AccountName(0)}, {"Txt", "Welcome"}, {"Flg", "05C000000"}});
    logonHost.SetDownload(Download(hostsim::BuildReferenceDownload(config)));
    std::vector<std::string> orderIDs;
    for (int id = 5001; id <= 5020; ++id) orderIDs.push_back(std::to_string(id));
    logonHost.SetGrant(orderIDs, 0);
    StartSession();
  }

  // What the host sends after an accepted logon that asks for a full download: the reference
  // download, to which a test may add.
  virtual std::vector<std::string> Download(std::vector<std::string> reference) { return reference; }
  // Settings a test makes once the session exists and before nqReady, which reads them.
  virtual void BeforeReady() {}

  // A new session that logs on and waits for its download; with `fromDataFiles`, after
  // nqLogOff, it starts from the data files the last one saved, as a restarted program does.
  void StartSession(bool fromDataFiles = false) {
    ASSERT_NO_FATAL_FAILURE(StartSimulatedSession(hostServer, priceServer, fromDataFiles ? 0 : 1));
    BeforeReady();
    ASSERT_TRUE(ReadyAndLogOn(kUser, kPassword, kLimit));
    ASSERT_TRUE(WaitFor([] { return Session()->FirstDownloadDone.load(); }, kLimit));
    ASSERT_TRUE(WaitFor([] { return LinkConnected(*Session(), TPriceSource::psPriceFeed); }, kLimit));
  }

  void TearDown() override {
    nqLogOff();
    // Every frame the session sent has been handled once the host has seen it go, so no
    // handler of a desk runs while the test's members are freed.
    EXPECT_TRUE(hostServer.WaitForClientGone(kLimit));
    Reset();
    FrameTest::TearDown();
  }

  hostsim::SimServer hostServer{"host"};
  hostsim::SimServer priceServer{"price"};
  hostsim::LogonHost logonHost{hostServer, &priceServer};
  hostsim::OrderDesk desk{hostServer};
};

}  // namespace razadur::testing
