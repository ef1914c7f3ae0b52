/*
 * Wraps the file and folder calls whose exact outcome matters to callers: a new file or a rename
 * never takes over a name already in use, because the kernel makes that check and the change in
 * one step. Failures come back as a null, false or empty result.
 */
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace razadur::platform {

std::FILE* CreateFileExclusive(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) ::close(fd);
  return file;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // stat follows symbolic links, so a link to a regular file is listed and a broken one is not.
    // The path needs the folder: "logs" and "a.txt" give "logs/a.txt".
    struct stat info {};
    const std::string full = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    if (::stat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode)) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Other errors, an existing target among them, are final and must not reach the fallback.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link refuses an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

bool FileExists(const std::string& name) { return ::access(name.c_str(), F_OK) == 0; }

bool DeleteFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

}  // namespace razadur::platform
