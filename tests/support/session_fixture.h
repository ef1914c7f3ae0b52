// A clean process-wide frame for each test: no session, no trace file, switches off, files
// in a temporary client path.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/client_path.h"
#include "base/debug_switches.h"
#include "base/last_error.h"
#include "session/session.h"
#include "base/trace.h"
#include "support/test_support.h"

namespace razadur {

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    SetClientPath(folder.clientPath());
  }
  void TearDown() override {
    Reset();
    SetClientPath("");
  }
  static void Reset() {
    ReplaceSession(nullptr);
    ShutdownTrace();
    ResetDebugSwitches();
    ClearLastError();
  }
  std::string TraceText() const { return testing::ReadWholeFile(CurrentTraceFileName()); }

  testing::TempFolder folder;
};

}  // namespace razadur
