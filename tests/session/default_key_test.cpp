#include <gtest/gtest.h>

#include <cstdlib>

#include "session/session.h"

namespace razadur {
namespace {

TEST(DefaultEncryptionKey, IsKelbUnlessTheEnvironmentGivesAnother) {
  ::unsetenv("RAZADUR_DEFAULT_KEY");
  EXPECT_EQ(TClassAPI().DefaultEncryptionKey, "KELB");
  ::setenv("RAZADUR_DEFAULT_KEY", "", 1);
  EXPECT_EQ(TClassAPI().DefaultEncryptionKey, "KELB");
  ::setenv("RAZADUR_DEFAULT_KEY", "SiteKey9", 1);
  EXPECT_EQ(TClassAPI().DefaultEncryptionKey, "SiteKey9");
  ::unsetenv("RAZADUR_DEFAULT_KEY");
  // The key the logon waits for stays "NONE" until a handshake reply arrives.
  EXPECT_EQ(TClassAPI().GetEncryption(), "NONE");
}

}  // namespace
}  // namespace razadur
