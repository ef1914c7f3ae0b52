/*
 * Checks password encryption through the wrapper that loads the Corvalinx library at run time,
 * then through the library's own C functions, then the search for the library file. Encrypted text
 * must decrypt under its own key and fit a fixed field width, and a bad key, text, buffer or
 * folder must end in a refusal. The wrapper answers an encryption with a result and a text, while
 * the C functions return a code and write into the caller's buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "corvalinx.h"
#include "platform/corvalinx_library.h"
#include "support/test_support.h"

namespace razadur {
namespace {

using platform::CorvalinxLibrary;
using platform::EncryptResult;

class CorvalinxLibraryTest : public ::testing::Test {
 protected:
  CorvalinxLibrary library{RAZADUR_LIBRARY_FOLDER};
};

TEST_F(CorvalinxLibraryTest, EncryptionRoundTripsUnderTheSameKeyOnly) {
  ASSERT_TRUE(library.IsLoaded());
  ASSERT_TRUE(library.HasPasswordEncryption());
  const auto first = library.EncryptPassword("KELB", "s3cret pass,word");
  const auto second = library.EncryptPassword("KELB", "s3cret pass,word");
  ASSERT_EQ(first.result, EncryptResult::Encrypted);
  ASSERT_EQ(second.result, EncryptResult::Encrypted);
  // A fresh nonce each time, and nothing of the clear text shows.
  EXPECT_NE(first.text, second.text);
  EXPECT_EQ(first.text.find("s3cret"), std::string::npos);
  // Letters, digits, minus and underscore are the URL form of base64, here without the = padding.
  EXPECT_EQ(first.text.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);

  std::string clear;
  ASSERT_TRUE(library.DecryptPassword("KELB", first.text, clear));
  EXPECT_EQ(clear, "s3cret pass,word");
  EXPECT_FALSE(library.DecryptPassword("OTHER", first.text, clear));

  std::string tampered = first.text;
  // The new character differs from the old one and stays within the alphabet, so the refusal
  // cannot come from a check of the characters.
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(library.DecryptPassword("KELB", tampered, clear));
  EXPECT_FALSE(library.DecryptPassword("KELB", "not base64!", clear));
  // Proper base64 characters, but four of them carry only three bytes.
  EXPECT_FALSE(library.DecryptPassword("KELB", "QUJD", clear));
}

TEST_F(CorvalinxLibraryTest, EmptyPasswordEncryptsAndRoundTrips) {
  const auto encrypted = library.EncryptPassword("KELB", "");
  ASSERT_EQ(encrypted.result, EncryptResult::Encrypted);
  // Starts non-empty, so that the empty result shows that DecryptPassword wrote it.
  std::string clear = "x";
  ASSERT_TRUE(library.DecryptPassword("KELB", encrypted.text, clear));
  EXPECT_EQ(clear, "");
}

// The longest password whose encrypted text fits the 255-character field passes; one more
// character is refused, never cut.
TEST_F(CorvalinxLibraryTest, PasswordThatWouldNotFitTheFieldIsRefused) {
  std::size_t longest = 0;
  for (std::size_t length = 100; length < 256; ++length) {
    const auto encrypted = library.EncryptPassword("KELB", std::string(length, 'p'));
    if (encrypted.result != EncryptResult::Encrypted) {
      EXPECT_EQ(encrypted.result, EncryptResult::TooLong) << length;
      EXPECT_TRUE(encrypted.text.empty());
      break;
    }
    EXPECT_LE(encrypted.text.size(), platform::kMaxEncryptedPasswordLength);
    longest = length;
  }
  // At 6 bits a character, 255 characters hold 191 whole bytes; a password of 163 leaves 28 of
  // them for what encryption adds.
  EXPECT_EQ(longest, 163u);
  EXPECT_EQ(library.EncryptPassword("KELB", std::string(2000, 'p')).result, EncryptResult::TooLong);
}

TEST_F(CorvalinxLibraryTest, KeyWithANulIsRefused) {
  // The length 5 keeps the NUL and what follows it in the key. ENC_EncryptPassword takes its key
  // as a C string without a length, so it would see only KE.
  EXPECT_EQ(library.EncryptPassword(std::string("KE\0LB", 5), "pw").result,
            EncryptResult::Failed);
}

TEST(CorvalinxEntryPoint, BadArgumentsAndSmallOutputAreRefusedWithAnEmptyText) {
  char output[1000] = "stale";
  EXPECT_EQ(ENC_EncryptPassword(nullptr, "pw", 2, output, sizeof output), ENC_BAD_ARGUMENT);
  EXPECT_STREQ(output, "");
  EXPECT_EQ(ENC_EncryptPassword("KELB", "pw", -1, output, sizeof output), ENC_BAD_ARGUMENT);
  char small[10] = "stale";
  EXPECT_EQ(ENC_EncryptPassword("KELB", "pw", 2, small, sizeof small), ENC_OUTPUT_TOO_SMALL);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(ENC_EncryptPassword("KELB", "pw", 2, output, sizeof output), ENC_OK);
  // Room for pw and its closing NUL, with no byte to spare.
  char clear[3] = {};
  EXPECT_EQ(ENC_DecryptPassword("KELB", output, static_cast<int>(std::strlen(output)), clear,
                                sizeof clear),
            ENC_OK);
  EXPECT_STREQ(clear, "pw");
}

TEST(CorvalinxLoader, MissingLibraryRefusesEncryption) {
  testing::TempFolder empty;
  CorvalinxLibrary missing(empty.clientPath());
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_EQ(missing.EncryptPassword("KELB", "pw").result, EncryptResult::LibraryMissing);
  std::string clear;
  EXPECT_FALSE(missing.DecryptPassword("KELB", "QUJD", clear));
  // Only an absolute path is opened.
  EXPECT_FALSE(CorvalinxLibrary("relative/folder").IsLoaded());
}

// Installed or copied, the library lies beside libRAZADUR.so under its SONAME file name; the
// development name alone is not opened, as it may belong to another interface version.
TEST(CorvalinxLoader, OpensTheCopyUnderItsSonameOnly) {
  // The folder text and the file name are joined as they are, so RAZADUR_LIBRARY_FOLDER must end
  // in a slash. Resolving links first finds the real file to copy.
  const std::filesystem::path built =
      std::filesystem::canonical(std::string(RAZADUR_LIBRARY_FOLDER) + RAZADUR_CORVALINX_SONAME);
  testing::TempFolder copied;
  std::filesystem::copy_file(built, copied.file(RAZADUR_CORVALINX_SONAME));
  const CorvalinxLibrary library(copied.clientPath());
  ASSERT_TRUE(library.HasPasswordEncryption());
  EXPECT_EQ(library.EncryptPassword("KELB", "pw").result, EncryptResult::Encrypted);

  testing::TempFolder developmentOnly;
  // The same file that loaded above, so here the name alone decides.
  std::filesystem::copy_file(built, developmentOnly.file("libCorvalinx.so"));
  EXPECT_FALSE(CorvalinxLibrary(developmentOnly.clientPath()).IsLoaded());
}

}  // namespace
}  // namespace razadur
