// Exports of the session's life cycle: initialise, ready, disconnect, purge, build version.
#include <cstring>
#include <string>

#include "frame/date_text.h"
#include "frame/debug_switches.h"
#include "frame/export_guard.h"
#include "frame/session.h"
#include "frame/trace.h"
#include "platform/version_info.h"
#include "razadur.h"

using namespace razadur;

namespace {

constexpr std::size_t kTraceRingEntries = 500;

// A null text becomes an empty string; strnlen stops at the limit, so a text without a terminator
// is read for at most that many characters.
std::string CutText(const char* text, std::size_t limit) {
  if (text == nullptr) return {};
  return std::string(text, strnlen(text, limit));
}

}  // namespace

extern "C" {

NQ_EXPORT int32_t NQ_CALL nqInitialise(char environment, const char* interfaceVersion,
                                       const char* appId, const char* appVersion,
                                       const char* /*unused*/, uint8_t skipRepositoryLoad) {
  return GuardedExport("nqInitialise", [&] {
    SetTraceRingSize(kTraceRingEntries);
    TraceRoutine(RingLevel::Start, "nqInitialise", "");
    // The old session goes before the environment is checked, so a call with an unknown letter
    // leaves no session at all.
    ReplaceSession(nullptr);
    if (environment != 'C' && environment != 'G' && environment != 'T' && environment != 'g') {
      return NQ_NOT_INITIALISED;
    }
    auto session = std::make_unique<TClassAPI>();
    session->TestEnvironment = environment == 'T' || environment == 'g';
    session->Environment = environment;
    session->VersionMismatch =
        interfaceVersion == nullptr || std::strcmp(interfaceVersion, NQ_INTERFACE_VERSION) != 0;
    StartTraceFile();
    session->SkipRepositoryLoad = skipRepositoryLoad != 0;
    session->AppID = CutText(appId, 20);
    session->AppVersion = CutText(appVersion, 20);
    // Read before the move below, after which the local pointer is null.
    const bool mismatch = session->VersionMismatch;
    ReplaceSession(std::move(session));
    TraceRoutine(RingLevel::Exit, "nqInitialise", "Done");
    // A mismatch is reported, but the session is installed all the same.
    return mismatch ? NQ_VERSION_MISMATCH : NQ_SUCCESS;
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetAPIBuildVersion(char* buffer) {
  return GuardedExport("nqGetAPIBuildVersion", [&] {
    // Success is also returned when nothing is written, so the caller's buffer may be unchanged.
    if (Session() == nullptr || buffer == nullptr) return NQ_SUCCESS;
    std::string text = std::string(platform::kProductVersion) + " " + platform::kPrivateBuild;
    // The caller's buffer needs room for 256 bytes: at most 255 characters and the terminating
    // zero that c_str() supplies.
    text.resize(std::min<std::size_t>(text.size(), 255));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return NQ_SUCCESS;
  });
}

}  // extern "C"
