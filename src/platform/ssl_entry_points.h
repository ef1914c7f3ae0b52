// The eleven SSL socket entry points of libCorvalinx.so, looked up by name in a loaded
// library. The calls speak the platform's terms: a failed read leaves its WinSock code in the
// thread's last socket error (LastSocketError), as WSAGetLastError would.
#pragma once

#include <string>

namespace razadur::platform {

class SSLEntryPoints {
 public:
  // Looks every entry point up in the module handle (dlopen's); Complete() tells whether all
  // eleven were found.
  explicit SSLEntryPoints(void* module);

  bool Complete() const { return complete_; }

  int GetHandle() const;
  void SetKeepAlive(int handle, bool on) const;
  void SetClientCertName(int handle, const std::string& name) const;
  // Blocks for at most timeoutSeconds; true when the TLS session is up.
  bool Connect(int handle, const std::string& host, int port, int timeoutSeconds,
               const std::string& certificateName) const;
  // The count read (> 0), 0 when the peer ended the session, -1 on an error (10060 in
  // LastSocketError when no data came within about a second).
  int Read(int handle, void* buffer, int size) const;
  // count, or below 1 on a failure.
  int Write(int handle, const void* buffer, int count) const;
  void Close(int handle) const;
  std::string LastError(int handle) const;

 private:
  using GetHandleEntry = int (*)();
  using SetKeepAliveEntry = void (*)(int, int);
  using SetNameEntry = void (*)(int, const char*);
  using ConnectEntry = int (*)(int, const char*, int, int, const char*);
  using ReadEntry = int (*)(int, void*, int);
  using WriteEntry = int (*)(int, const void*, int);
  using CloseEntry = void (*)(int);
  using TextEntry = const char* (*)(int);
  using ValueEntry = int (*)(int);

  GetHandleEntry getHandle_ = nullptr;
  SetKeepAliveEntry setKeepAlive_ = nullptr;
  ConnectEntry connect_ = nullptr;
  SetNameEntry setClientCertName_ = nullptr;
  CloseEntry close_ = nullptr;
  TextEntry getLastError_ = nullptr;
  ValueEntry getLastErrorValue_ = nullptr;
  ValueEntry getLastErrorType_ = nullptr;
  ValueEntry isLastErrorBlocking_ = nullptr;
  ReadEntry read_ = nullptr;
  WriteEntry write_ = nullptr;
  bool complete_ = false;
};

}  // namespace razadur::platform
