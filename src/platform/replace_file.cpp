/*
 * Writes the bytes to a temporary file beside the target, flushes it and renames it over the
 * target. Calls for one target must not overlap, since they share the temporary name.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace razadur::platform {

bool ReplaceFileContents(const std::string& fileName, std::string_view bytes, const ReplaceFileFault& fault) {
  const std::string staging = fileName + ".~tmp";
  const std::size_t allowed = fault ? fault(fileName, bytes.size()) : bytes.size();
  const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  std::size_t written = 0;
  // With 100 bytes and 40 allowed, the loop ends at 40 and the length check below returns false.
  const std::size_t limit = allowed < bytes.size() ? allowed : bytes.size();
  while (ok && written < limit) {
    const ssize_t n = ::write(fd, bytes.data() + written, limit - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else written += static_cast<std::size_t>(n);
  }
  if (written < bytes.size()) {
    // Stopped part-way: the temporary file stays as a crash would leave it.
    ::close(fd);
    return false;
  }
  // The data must be on disk before the rename, or a crash could leave the new name on incomplete
  // contents.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(staging.c_str(), fileName.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(staging.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const std::size_t slash = fileName.rfind('/');
  // The temporary file is in this same folder, as a rename cannot cross file systems.
  const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace razadur::platform
