// Exports of the session's life cycle: initialise, ready, disconnect, purge, build version.
#include <cstring>
#include <mutex>
#include <string>

#include "base/callback_registry.h"
#include "session/callback_thread.h"
#include "base/caller_text.h"
#include "base/date_text.h"
#include "base/debug_switches.h"
#include "api/export_guard.h"
#include "session/session.h"
#include "base/trace.h"
#include "session/session_connections.h"
#include "platform/version_info.h"
#include "razadur.h"

using namespace razadur;

namespace {

constexpr std::size_t kTraceRingEntries = 500;
// Counts characters without the terminator, so the caller's buffer may receive up to 256 bytes.
constexpr std::size_t kBuildVersionLimit = 255;

// Case matters: 'g' is accepted as well as 'G', but 'c' and 't' are refused.
bool IsEnvironmentLetter(char letter) {
  return letter == 'C' || letter == 'G' || letter == 'T' || letter == 'g';
}

}  // namespace

extern "C" {

// Starts from nothing on each call. The old session and the registered callbacks are dropped
// before the environment letter is checked, so a call with a bad letter leaves no session at all.
// The host must register its callbacks after this call, not before.
NQ_EXPORT int32_t NQ_CALL nqInitialise(char environment, const char* interfaceVersion,
                                       const char* appId, const char* appVersion,
                                       const char* /*unused*/, uint8_t skipRepositoryLoad) {
  return GuardedExport("nqInitialise", [&] {
    SetTraceRingSize(kTraceRingEntries);
    TraceRoutine(RingLevel::Start, "nqInitialise", "");
    ReplaceSession(nullptr);
    ClearCallbackRegistry();
    if (!IsEnvironmentLetter(environment)) return NQ_NOT_INITIALISED;
    std::unique_ptr<TClassAPI> created;
    // Caught here so that a session that cannot be built answers NQ_NOT_INITIALISED and does not
    // reach the export guard as an exception.
    try {
      created = std::make_unique<TClassAPI>();
    } catch (...) {
      return NQ_NOT_INITIALISED;
    }
    // The reference is taken before the move and stays good after it: moving a unique_ptr hands
    // over the object without relocating it.
    TClassAPI& session = *created;
    ReplaceSession(std::move(created));
    session.TestEnvironment = environment == 'T' || environment == 'g';
    session.Environment = environment;
    // Null is tested first and counts as a mismatch, so the text is read only when there is one.
    session.VersionMismatch = interfaceVersion == nullptr ||
                              CallerText(interfaceVersion, NQ_INTERFACE_VERSION_WIDTH) != NQ_INTERFACE_VERSION;
    StartTraceFile();
    // Has to be set before StartupRepository runs, so that the caller's choice is in place by
    // then.
    session.SkipRepositoryLoad = skipRepositoryLoad != 0;
    session.StartupRepository();
    session.AppID = CallerText(appId, NQ_APP_TEXT_WIDTH);
    session.AppVersion = CallerText(appVersion, NQ_APP_TEXT_WIDTH);
    StartCallbackThread();
    // A mismatch is reported but the session stays in place; nqReady then refuses with the same
    // code.
    const int result = session.VersionMismatch ? NQ_VERSION_MISMATCH : NQ_SUCCESS;
    TraceRoutine(RingLevel::Exit, "nqInitialise", "Done");
    return result;
  });
}

NQ_EXPORT int32_t NQ_CALL nqReady(void) {
  return GuardedExport("nqReady", [&] {
    TClassAPI* session = Session();
    if (session == nullptr) return NQ_NOT_INITIALISED;
    if (session->VersionMismatch) return NQ_VERSION_MISMATCH;
    TraceRoutine(RingLevel::Step, "nqReady", "Setting connect state and enabling timer");
    if (DebugOn(kDebugging) || DebugOn(kTraceAppCalls)) {
      TraceLine("nqReady: Starting API processing on " +
                FormatDateTime(kShortDateFormat, platform::Now()));
    }
    // nqInitialise clears the registry, so the callbacks have to be set between that call and this
    // one. Without them no connection is started.
    if (!RequiredCallbacksRegistered()) {
      if (DebugOn(kTraceAppCalls)) TraceLine("nqReady " + std::to_string(NQ_CALLBACKS_NOT_SET));
      return NQ_CALLBACKS_NOT_SET;
    }
    // A side without a connection afterwards (no address ever set) is an unexpected error;
    // the other connection is kept.
    ReadyConnections(*session);
    const int result = NQ_SUCCESS;
    if (DebugOn(kTraceAppCalls)) TraceLine("nqReady " + std::to_string(result));
    return result;
  });
}

NQ_EXPORT int32_t NQ_CALL nqDisconnect(void) {
  TraceRoutine(RingLevel::Start, "nqDisconnect", "Closing Connections");
  const int result = GuardedExport("nqDisconnect", [&] {
    TClassAPI* session = Session();
    if (session == nullptr) return NQ_NOT_INITIALISED;
    {
      // The lock covers only the subscriptions and is released at the end of this block, so it is
      // not held while the connections are closed.
      std::lock_guard lock(session->ModelLock);
      session->Subscriptions.UnsubscribeToAll();
      session->Subscriptions.MarketUnsubscribeToAll();
    }
    // The timer is stopped ahead of the connections, so it is not left running over closed ones.
    session->SessionTimer.SetEnabled(false);
    DisconnectConnections(*session);
    // With both lists emptied, the host has to give its addresses again before it can connect
    // anew.
    session->HostAddresses.Clear();
    session->PriceAddresses.Clear();
    session->LoggedOn = false;
    return NQ_SUCCESS;
  });
  // After an unexpected error the ring shows a start entry with no exit entry, which marks a
  // disconnect that did not finish.
  if (result != NQ_UNEXPECTED_ERROR) TraceRoutine(RingLevel::Exit, "nqDisconnect", "Connections Closed");
  return result;
}

// There is no return value, so the trace lines are the only sign that a purge was refused.
NQ_EXPORT void NQ_CALL nqPurge(const char* date, const char* time) {
  GuardedProcedure("nqPurge", [&] {
    TClassAPI* session = Session();
    if (session == nullptr) {
      TraceLine("nqPurge: nqInitialise not called yet - nothing purged");
      return;
    }
    const std::string dateText = CallerText(date, NQ_PURGE_DATE_WIDTH);
    const std::string timeText = CallerText(time, NQ_PURGE_TIME_WIDTH);
    const auto moment = PurgeMoment(dateText, timeText);
    // Nothing is removed unless both texts make a valid moment, so Purge does not run with a
    // guessed date.
    if (!moment) {
      TraceLine("nqPurge: invalid date or time \"" + dateText + "\" \"" + timeText +
                "\" - nothing purged");
      return;
    }
    session->Purge(*moment);
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetAPIBuildVersion(char* buffer) {
  return GuardedExport("nqGetAPIBuildVersion", [&] {
    // A missing session or buffer still answers success and leaves the buffer as it was, so the
    // return code alone does not show that a version was written.
    if (Session() == nullptr || buffer == nullptr) return NQ_SUCCESS;
    std::string text = std::string(platform::kProductVersion) + " " + platform::kPrivateBuild;
    text.resize(std::min(text.size(), kBuildVersionLimit));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return NQ_SUCCESS;
  });
}

}  // extern "C"
