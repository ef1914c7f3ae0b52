/*
 * Binds the SSL calls of an already loaded library at run time and wraps them in C++ types. The
 * constructor looks up every symbol once and sets complete_ only if none was missing. Each wrapper
 * tests that flag before it calls through a pointer, so a partly resolved library is never called.
 * The module handle is not kept, so the library must stay loaded for as long as the object is
 * used.
 */
#include "platform/ssl_entry_points.h"

#include <dlfcn.h>

#include <cerrno>

#include "platform/socket.h"

namespace razadur::platform {
namespace {

template <class Entry>
bool Resolve(void* module, const char* name, Entry& entry) {
  // The null test matters: on glibc a null handle is RTLD_DEFAULT, and dlsym would search the
  // whole process instead. The cast checks nothing, so Entry must match the library's real
  // signature.
  entry = module == nullptr ? nullptr : reinterpret_cast<Entry>(::dlsym(module, name));
  return entry != nullptr;
}

}  // namespace

SSLEntryPoints::SSLEntryPoints(void* module) {
  // Every one must exist, the three error details too, though only the text is read.
  bool found = Resolve(module, "SSL_GetHandle", getHandle_);
  // Resolve stands left of && so that it still runs after an earlier miss.
  found = Resolve(module, "SSL_SetKeepAlive", setKeepAlive_) && found;
  found = Resolve(module, "SSL_Connect", connect_) && found;
  found = Resolve(module, "SSL_SetClientCertName", setClientCertName_) && found;
  found = Resolve(module, "SSL_Close", close_) && found;
  found = Resolve(module, "SSL_GetLastError", getLastError_) && found;
  found = Resolve(module, "SSL_GetLastErrorValue", getLastErrorValue_) && found;
  found = Resolve(module, "SSL_GetLastErrorType", getLastErrorType_) && found;
  found = Resolve(module, "SSL_IsLastErrorBlocking", isLastErrorBlocking_) && found;
  found = Resolve(module, "SSL_Read", read_) && found;
  found = Resolve(module, "SSL_Write", write_) && found;
  complete_ = found;
}

int SSLEntryPoints::GetHandle() const { return complete_ ? getHandle_() : 0; }

void SSLEntryPoints::SetKeepAlive(int handle, bool on) const {
  if (complete_) setKeepAlive_(handle, on ? 1 : 0);
}

void SSLEntryPoints::SetClientCertName(int handle, const std::string& name) const {
  if (complete_) setClientCertName_(handle, name.c_str());
}

bool SSLEntryPoints::Connect(int handle, const std::string& host, int port, int timeoutSeconds,
                             const std::string& certificateName) const {
  // Only the low byte of the result counts: 0x101 is success, 0x100 is failure.
  return complete_ &&
         (connect_(handle, host.c_str(), port, timeoutSeconds, certificateName.c_str()) & 0xFF) != 0;
}

int SSLEntryPoints::Read(int handle, void* buffer, int size) const {
  if (!complete_) {
    SetLastSocketError(10038);
    return -1;
  }
  // Cleared first, so that a failed read cannot report an errno left by some earlier call.
  errno = 0;
  const int count = read_(handle, buffer, size);
  if (count < 0) SetLastSocketError(WinsockCodeOf(errno));
  return count;
}

int SSLEntryPoints::Write(int handle, const void* buffer, int count) const {
  return complete_ ? write_(handle, buffer, count) : -1;
}

void SSLEntryPoints::Close(int handle) const {
  if (complete_) close_(handle);
}

std::string SSLEntryPoints::LastError(int handle) const {
  if (!complete_) return {};
  const char* text = getLastError_(handle);
  // Building a std::string from a null pointer is undefined, so a null text becomes an empty one.
  return text != nullptr ? text : "";
}

}  // namespace razadur::platform
