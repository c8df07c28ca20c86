#include "invoke/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

namespace orvel {
namespace {

std::string os_error_text(int err) { return std::generic_category().message(err); }

// Keeps the new file's name within NAME_MAX however long the target's is.
constexpr std::size_t kNameKept = 200;
constexpr std::size_t kTagDigits = 16;
constexpr char kTagMark[] = ".orvel-";

// The new files of exports to `name`: "." + name (cut short) + ".orvel-" + 16 hex digits.
std::string temp_prefix(const std::string& name) {
  return "." + name.substr(0, kNameKept) + kTagMark;
}

std::string random_temp_name(const std::string& name) {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  char tag[kTagDigits + 1];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(gen()));
  return temp_prefix(name) + tag;
}

bool is_temp_of(const std::string& entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + kTagDigits || entry.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
    char c = entry[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

int retry_open(int dirfd, const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(dirfd, path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Removes the new files that earlier exports to `name` left when their process ended midway:
// a file still locked belongs to an export that is running.
void remove_left_behind(const std::string& folder, int folder_fd, const std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = temp_prefix(name);
  while (const dirent* e = ::readdir(dir)) {
    std::string entry = e->d_name;
    if (!is_temp_of(entry, prefix)) continue;
    int fd = retry_open(folder_fd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, now;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder_fd, entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
      ::unlinkat(folder_fd, entry.c_str(), 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// The new file's owner and mode follow the old file's; a private file stays private from the
// first byte on.
void take_over_access(int fd, const struct stat& old) {
  struct stat mine;
  if (::fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid)) {
    (void)::fchown(fd, old.st_uid, old.st_gid);
  }
  (void)::fchmod(fd, old.st_mode & 07777);
}

Status folder_refused(int err) {
  if (err == EACCES || err == EPERM || err == EROFS) {
    return error(os_error_text(err) +
                 ": the folder does not allow a new file, and the export writes a new file "
                 "beside the old one before it replaces it");
  }
  return error(os_error_text(err));
}

// A named new file, for file systems without O_TMPFILE; locked so that no other export takes
// it for one left behind.
Status make_named_temp(OutputFile& out, mode_t mode) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = random_temp_name(out.name);
    int fd = retry_open(out.folder_fd, temp.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return folder_refused(errno);
    }
    struct stat mine, named;
    // Another export may have taken the name for a stray between the open and the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &mine) != 0 ||
        ::fstatat(out.folder_fd, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
      ::close(fd);
      continue;
    }
    out.fd = fd;
    out.temp = std::move(temp);
    return ok_status();
  }
  return error(os_error_text(EEXIST));
}

// Gives the anonymous file a hidden name beside the target, the step before the rename.
Status name_anonymous(OutputFile& out) {
  const std::string proc = "/proc/self/fd/" + std::to_string(out.fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = random_temp_name(out.name);
    if (::linkat(AT_FDCWD, proc.c_str(), out.folder_fd, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno != EEXIST &&
         ::linkat(out.fd, "", out.folder_fd, temp.c_str(), AT_EMPTY_PATH) == 0)) {
      out.temp = std::move(temp);
      return ok_status();
    }
    if (errno != EEXIST) return error(os_error_text(errno));
  }
  return error(os_error_text(EEXIST));
}

void sync_folder(const std::string& folder_path_of_fd) {
  int fd = retry_open(AT_FDCWD, folder_path_of_fd.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

OutputFile::~OutputFile() {
  if (!committed && !temp.empty() && folder_fd >= 0) ::unlinkat(folder_fd, temp.c_str(), 0);
  if (fd >= 0) ::close(fd);
  if (old_fd >= 0) ::close(old_fd);
  if (folder_fd >= 0) ::close(folder_fd);
}

Status open_output_file(const ConnectionHandle& connection, const std::string& filename,
                        OutputFile& out) {
  if (filename.find('\0') != filename.npos) return error(os_error_text(EINVAL));
  if (filename.empty()) return error(os_error_text(ENOENT));
  auto real = follow_final_links(filename);
  if (!real) return std::move(real).take_error();
  const std::string& path = real.value();

  struct stat old;
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return error(os_error_text(errno));
  if (exists && S_ISDIR(old.st_mode)) return error(os_error_text(EISDIR));
  if (!exists && path.back() == '/') return error(os_error_text(EISDIR));
  if (auto free = check_path_free(connection, path); !free) return free;
  // A pipe, a socket or a deleted file that only a link of the kernel's reaches has no folder
  // a new file could be put in.
  const bool through_link = is_link_to_no_path(path);
  if (through_link && !exists) return error(os_error_text(ENOENT));

  if (exists && (!S_ISREG(old.st_mode) || through_link)) {
    // A device or a pipe: written as it stands, as a user who names one expects.
    out.fd = retry_open(AT_FDCWD, path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out.fd < 0) return error(os_error_text(errno));
    out.committed = true;
    // A file is emptied first, as writing over it in place would otherwise keep its tail.
    struct stat now;
    if (::fstat(out.fd, &now) == 0 && S_ISREG(now.st_mode) && ::ftruncate(out.fd, 0) != 0) {
      return error(os_error_text(errno));
    }
    return ok_status();
  }
  // The old file must be writable, as it was when the export wrote into it: the rename alone
  // would replace a file the user made read-only.
  if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return error(os_error_text(errno));
  }

  PathParts parts = split_path(path);
  out.name = std::move(parts.name);
  out.folder_fd = retry_open(AT_FDCWD, parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (out.folder_fd < 0) return error(os_error_text(errno));
  remove_left_behind(parts.folder, out.folder_fd, out.name);

  out.fd = retry_open(out.folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (out.fd >= 0) {
    out.anonymous = true;
    // Locked before it has a name, so no other export takes it for one left behind.
    (void)::flock(out.fd, LOCK_EX);
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT) {
    // The new file may stay visible to others while it is written: it starts private.
    if (auto s = make_named_temp(out, exists ? 0600 : 0666); !s) return s;
  } else {
    return folder_refused(errno);
  }
  if (exists) take_over_access(out.fd, old);
  return ok_status();
}

Status write_output(OutputFile& out, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error(os_error_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return ok_status();
}

Status commit_output_file(const ConnectionHandle& connection, OutputFile& out) {
  if (out.committed) return ok_status();
  int rc;
  do {
    rc = ::fsync(out.fd);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return error(os_error_text(errno));
  // The store may have moved onto the target while the rows were written.
  struct stat now;
  if (::fstatat(out.folder_fd, out.name.c_str(), &now, 0) == 0) {
    if (auto free = check_file_free(connection, FileId{now.st_dev, now.st_ino}); !free) return free;
  }
  struct stat folder;
  if (::fstat(out.folder_fd, &folder) == 0) {
    if (auto free = check_place_free(connection, FilePlace{{folder.st_dev, folder.st_ino}, out.name});
        !free) {
      return free;
    }
  }
  if (out.anonymous) {
    if (auto s = name_anonymous(out); !s) return s;
  }
  // Held until the export has ended, so that freeing a large old file's blocks happens after
  // the store's lock is released rather than inside the rename.
  out.old_fd = retry_open(out.folder_fd, out.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (::renameat(out.folder_fd, out.temp.c_str(), out.folder_fd, out.name.c_str()) != 0) {
    return error(os_error_text(errno));
  }
  out.committed = true;
  sync_folder("/proc/self/fd/" + std::to_string(out.folder_fd));
  return ok_status();
}

}  // namespace orvel
