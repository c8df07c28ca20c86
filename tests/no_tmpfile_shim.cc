// Preloaded into a second run of the export tests, to give them a file system without O_TMPFILE,
// as some are: the export's new file then has a hidden name beside its target, and what the
// tests see of the folder covers that path too. It also lets a test make fsync fail, which no
// file system within a test's reach does on demand.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace {

std::atomic<int> fsync_error{0};

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

using OpenAt = int (*)(int, const char*, int, ...);

int open_at(int dirfd, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static const OpenAt real = next<OpenAt>("openat");
  return real(dirfd, path, flags, mode);
}

mode_t mode_argument(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

// Found by the tests with dlsym: from now on every fsync fails with `err` (0: none does).
__attribute__((visibility("default"))) void orvel_test_fail_fsync(int err) { fsync_error = err; }

__attribute__((visibility("default"))) int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_at(dirfd, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_argument(flags, args);
  va_end(args);
  return open_at(dirfd, path, flags, mode);
}

__attribute__((visibility("default"))) int fsync(int fd) {
  if (const int err = fsync_error.load(); err != 0) {
    errno = err;
    return -1;
  }
  static const auto real = next<int (*)(int)>("fsync");
  return real(fd);
}

}  // extern "C"
