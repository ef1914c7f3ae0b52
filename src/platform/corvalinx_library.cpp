#include "platform/corvalinx_library.h"

#include <dlfcn.h>

#include <array>
#include <cstring>

#include "corvalinx.h"
#include "platform/paths.h"

namespace razadur::platform {
namespace {

// The SONAME file name, given by the build: the name the installed library keeps beside
// libRAZADUR.so when the development symlink libCorvalinx.so is absent.
constexpr std::string_view kCorvalinxFileName = RAZADUR_CORVALINX_FILE_NAME;

// The output buffer size the entry point is called with.
constexpr int kOutputSize = 1000;

bool IsBase64UrlText(std::string_view text) {
  for (const char ch : text) {
    const bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                    (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
    if (!ok) return false;
  }
  return true;
}

void Wipe(void* data, std::size_t size) {
  auto* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

// Runs one cipher entry on a NUL-terminated copy of the key and gives its result; an output
// without its NUL counts as ENC_FAILED. The copies are wiped after.
int RunEntry(int (*entry)(const char*, const char*, int, char*, int), std::string_view key,
             std::string_view input, std::string& output) {
  if (input.size() > static_cast<std::size_t>(kOutputSize)) return ENC_TOO_LONG;
  std::string keyText(key);
  std::array<char, kOutputSize> buffer{};
  const int result = entry(keyText.c_str(), input.data(), static_cast<int>(input.size()),
                           buffer.data(), kOutputSize);
  const void* end = std::memchr(buffer.data(), '\0', buffer.size());
  const int checked = result == ENC_OK && end == nullptr ? ENC_FAILED : result;
  if (checked == ENC_OK) output.assign(buffer.data(), static_cast<const char*>(end) - buffer.data());
  Wipe(buffer.data(), buffer.size());
  Wipe(keyText.data(), keyText.size());
  return checked;
}

}  // namespace

CorvalinxLibrary::CorvalinxLibrary() : CorvalinxLibrary(ModuleFolder()) {}

CorvalinxLibrary::CorvalinxLibrary(const std::string& folder) : path_(JoinPath(folder, kCorvalinxFileName)) {
  // Only an absolute path: the search path must never pick another library.
  if (path_.empty() || path_.front() != '/') {
    loadError_ = "not an absolute path";
    return;
  }
  handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* error = ::dlerror();
    loadError_ = error != nullptr ? error : "cannot be opened";
    return;
  }
  encrypt_ = reinterpret_cast<CipherEntry>(::dlsym(handle_, "ENC_EncryptPassword"));
  decrypt_ = reinterpret_cast<CipherEntry>(::dlsym(handle_, "ENC_DecryptPassword"));
  if (encrypt_ == nullptr) loadError_ = "no ENC_EncryptPassword entry";
}

CorvalinxLibrary::~CorvalinxLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

EncryptedPassword CorvalinxLibrary::EncryptPassword(std::string_view key,
                                                    std::string_view clear) const {
  EncryptedPassword encrypted;
  if (encrypt_ == nullptr) {
    encrypted.result = EncryptResult::LibraryMissing;
    return encrypted;
  }
  std::string text;
  const int result = key.find('\0') != std::string_view::npos
                         ? ENC_BAD_ARGUMENT
                         : RunEntry(encrypt_, key, clear, text);
  if (result == ENC_TOO_LONG || (result == ENC_OK && text.size() > kMaxEncryptedPasswordLength)) {
    encrypted.result = EncryptResult::TooLong;
  } else if (result != ENC_OK || text.empty() || !IsBase64UrlText(text)) {
    encrypted.result = EncryptResult::Failed;
  } else {
    encrypted.result = EncryptResult::Encrypted;
    encrypted.text = std::move(text);
  }
  return encrypted;
}

bool CorvalinxLibrary::DecryptPassword(std::string_view key, std::string_view encrypted,
                                       std::string& clear) const {
  if (decrypt_ == nullptr || key.find('\0') != std::string_view::npos) return false;
  return RunEntry(decrypt_, key, encrypted, clear) == ENC_OK;
}

}  // namespace razadur::platform
