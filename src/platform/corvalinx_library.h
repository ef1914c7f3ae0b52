// libCorvalinx.so, loaded at run time by absolute path from the folder of libRAZADUR.so under
// its SONAME file name (libCorvalinx.so.<interface version>), and its password encryption.
// The SSL socket entry points are resolved by the SSL socket.
#pragma once

#include <string>
#include <string_view>

namespace razadur::platform {

// The password and new-password fields of the logon record hold 255 characters and a NUL.
inline constexpr std::size_t kMaxEncryptedPasswordLength = 255;

// nqLogOn answers a refusal with 13 (NQ_VERSION_MISMATCH) for LibraryMissing and Failed, as
// for a missing library, and with 17 (NQ_NEW_PASSWORD_NOT_TEXT) for TooLong; it never sends a
// cut credential.
enum class EncryptResult {
  Encrypted,
  LibraryMissing,  // the library or its ENC_EncryptPassword entry could not be found
  Failed,          // the library reported a failure or wrote no usable text
  TooLong,         // the encrypted text would not fit the 255-character field
};

struct EncryptedPassword {
  EncryptResult result = EncryptResult::Failed;
  std::string text;  // set only when result is Encrypted
};

class CorvalinxLibrary {
 public:
  // Opens folder + the SONAME file name; the default folder is that of this library.
  explicit CorvalinxLibrary(const std::string& folder);
  CorvalinxLibrary();
  ~CorvalinxLibrary();
  CorvalinxLibrary(const CorvalinxLibrary&) = delete;
  CorvalinxLibrary& operator=(const CorvalinxLibrary&) = delete;

  bool IsLoaded() const { return handle_ != nullptr; }
  // The path tried, and why the library or its encryption entry could not be used (empty
  // once loaded with the entry).
  const std::string& Path() const { return path_; }
  const std::string& LoadError() const { return loadError_; }
  bool HasPasswordEncryption() const { return encrypt_ != nullptr; }
  // The module handle, for the SSL socket's own look-ups.
  void* Handle() const { return handle_; }

  // Encrypts a password under the key. The result is checked, never cut: a failed call, an
  // unterminated or empty output, a byte outside the base64url alphabet or a text longer than
  // the field gives a refusal.
  EncryptedPassword EncryptPassword(std::string_view key, std::string_view clear) const;
  // The reverse, for the simulated host; false when the entry is missing or the text is not
  // one this key encrypted.
  bool DecryptPassword(std::string_view key, std::string_view encrypted, std::string& clear) const;

 private:
  using CipherEntry = int (*)(const char*, const char*, int, char*, int);
  std::string path_;
  std::string loadError_;
  void* handle_ = nullptr;
  CipherEntry encrypt_ = nullptr;
  CipherEntry decrypt_ = nullptr;
};

}  // namespace razadur::platform
