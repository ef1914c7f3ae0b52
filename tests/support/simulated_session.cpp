/*
 * Takes a session through the library's exports from nqInitialise to an accepted nqLogOn call.
 * StartSimulatedSession must come first, since ReadyAndLogOn relies on the session, the callbacks
 * and the addresses it sets.
 */
#include "support/simulated_session.h"

namespace razadur::testing {

void StartSimulatedSession(const hostsim::SimServer& host, const hostsim::SimServer& price, std::int32_t loadLocal) {
  ASSERT_EQ(nqInitialise('T', NQ_INTERFACE_VERSION, "TEST", "1.0", "", loadLocal), NQ_SUCCESS);
  // Emptied before the callbacks are registered, so that no delivery of an earlier session is
  // taken for one of this session.
  Deliveries::Instance().Clear();
  ASSERT_EQ(nqRegisterCallback(nqLogonStatus, Notifier<nqLogonStatus>()), NQ_SUCCESS);
  ASSERT_EQ(nqRegisterCallback(nqForcedLogout, Notifier<nqForcedLogout>()), NQ_SUCCESS);
  ASSERT_EQ(nqRegisterLinkStateCallback(nqHostLinkStateChange, Recorder<nqHostLinkStateChange>()), NQ_SUCCESS);
  ASSERT_EQ(nqSetHostAddress("127.0.0.1", host.portText().c_str()), NQ_SUCCESS);
  ASSERT_EQ(nqSetPriceAddress("127.0.0.1", price.portText().c_str()), NQ_SUCCESS);
  Session()->SSLLibrary = std::make_shared<platform::CorvalinxLibrary>(RAZADUR_LIBRARY_FOLDER);
}

TLogonRec LogonRecord(const char* user, const char* password) {
  TLogonRec record{};
  // The record starts zeroed and the last byte is never written, so a name that is too long is cut
  // but still ends with NUL.
  std::strncpy(record.UserName, user, sizeof record.UserName - 1);
  std::strncpy(record.Password, password, sizeof record.Password - 1);
  record.FullDownload = 'N';
  record.ClientReport = 'N';
  return record;
}

bool ReadyAndLogOn(const char* user, const char* password, std::chrono::seconds limit) {
  if (nqReady() != NQ_SUCCESS) {
    ADD_FAILURE() << "nqReady refused";
    return false;
  }
  // The encryption reads "NONE" until the host's key has arrived; logging on is held back until
  // then.
  if (!WaitFor([] { return Session()->GetEncryption() != "NONE"; }, limit)) {
    ADD_FAILURE() << "no key from the host";
    return false;
  }
  TLogonRec record = LogonRecord(user, password);
  const std::int32_t result = nqLogOn(&record);
  EXPECT_EQ(result, NQ_SUCCESS);
  return result == NQ_SUCCESS;
}

}  // namespace razadur::testing
