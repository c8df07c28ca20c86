// The import worker: makes the sheet table, reads the file in chunks, cuts it into lines and
// hands them to the line step; at the end writes the rest and sends emit-open. A failure stops
// the import, keeps what was committed and is reported with emit-error; it never ends the
// process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "invoke/import_line.h"
#include "invoke/import_pipeline.h"
#include "invoke/import_read.h"
#include "invoke/jobs.h"
#include "invoke/sheet_table.h"

namespace orvel {
namespace {

// Four lines of five empty fields, joined by LF, with no LF after the last.
constexpr std::string_view kBlankTemplate = ",,,,\n,,,,\n,,,,\n,,,,";

Error os_error() { return error(std::strerror(errno)); }

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

Status write_blank_template(const std::string& path) {
  // Never over an existing file: something may have appeared at the path since the test.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return os_error();
  FileCloser closer{fd};
  std::string_view rest = kBlankTemplate;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error();
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) {
    closer.fd = -1;
    return os_error();
  }
  closer.fd = -1;
  return ok_status();
}

bool path_has_entry(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

ssize_t read_some(int fd, char* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buf, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// The bytes read but not yet cut while the encoding waits for its sample: from the input's first
// byte beyond ASCII until the sample and the byte after it are read (that byte tells whether the
// sample's last character is cut or ends its line), or until the input ends. Only the ASCII lines
// before it are cut meanwhile, so no line beyond ASCII is decoded before the choice, and a pipe
// whose lines come slowly waits for no more than the sample.
constexpr std::size_t kSampleHeldBytes = kEncodingSampleBytes + 1;

struct SampleHold {
  bool waiting = true;
  bool at_start = true;  // nothing passed on yet
  std::string held;
};

// Passes `data` on to `cut`, or holds it back while the sample is incomplete; `input_ends` with
// the last bytes of the input (or none) once it has ended.
template <typename Cut>
Status pass_on(ImportContext& ctx, SampleHold& hold, std::string_view data, bool input_ends,
               Cut&& cut) {
  if (!hold.waiting) return cut(data);
  if (hold.held.empty()) {
    std::size_t first = 0;
    while (first < data.size() && static_cast<unsigned char>(data[first]) < 0x80) ++first;
    if (first > 0) {
      if (auto s = cut(data.substr(0, first)); !s) return s;
      hold.at_start = false;
      data.remove_prefix(first);
    }
    if (data.size() >= kSampleHeldBytes || (input_ends && !data.empty())) {
      hold.waiting = false;
      decide_encoding_ahead(ctx, data, input_ends, hold.at_start);
      return cut(data);
    }
  }
  hold.held.append(data);
  if (hold.held.size() < kSampleHeldBytes && !input_ends) return ok_status();
  hold.waiting = false;
  const std::string held = std::move(hold.held);
  decide_encoding_ahead(ctx, held, input_ends, hold.at_start);
  return cut(held);
}

// Reads from the start of the file: the first read is made to hold at least the two bytes that
// decide how lines are cut, unless the file is shorter. Reading forward only, a pipe or a
// terminal reads as well as a file.
Status read_lines(ImportContext& ctx, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error();
  FileCloser closer{fd};
  // While it is read, no export and no move of the store may write over it.
  std::optional<ImportingFile> mark;
  if (auto id = file_id_of_fd(fd)) mark.emplace(ctx.connection, *id);

  LineCutter cutter;
  auto on_line = [&ctx](std::string_view line, std::string_view end) {
    return import_csv_line(ctx, line, end);
  };
  auto chunk = std::make_unique<char[]>(kImportChunkBytes);
  std::size_t filled = 0;
  bool at_end = false;
  while (filled < 2) {
    const ssize_t n = read_some(fd, chunk.get() + filled, kImportChunkBytes - filled);
    if (n < 0) return os_error();
    if (n == 0) {
      at_end = true;
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  cutter.mode = split_mode_for(std::string_view(chunk.get(), std::min<std::size_t>(filled, 2)));
  auto cut = [&](std::string_view data) { return cut_chunk(cutter, data, on_line); };
  // UTF-16 input begins with its byte-order mark, which decides on the first line.
  SampleHold hold;
  hold.waiting = cutter.mode == SplitMode::kBytes;
  while (filled > 0) {
    const std::string_view data(chunk.get(), filled);
    if (auto s = pass_on(ctx, hold, data, false, cut); !s) return s;
    if (at_end) break;
    const ssize_t n = read_some(fd, chunk.get(), kImportChunkBytes);
    if (n < 0) return os_error();
    filled = static_cast<std::size_t>(n);
  }
  if (auto s = pass_on(ctx, hold, {}, true, cut); !s) return s;
  return cut_end(cutter, on_line);
}

Status run_import(ImportContext& ctx, const std::string& path) {
  // A path is handed to the system up to its first NUL, which would name another file.
  if (auto nul = path.find('\0'); nul != std::string::npos) {
    return error("nul byte found in provided data at position: " + std::to_string(nul));
  }
  if (auto s = create_sheet_table(ctx.connection, ctx.table); !s) return s;
  // The store's own files would be read while the import writes them, and a side file that
  // isn't there would be made from the template.
  if (auto s = check_not_store_file(ctx.connection, path); !s) return s;
  // Only a path with no entry at all gets the template; anything else there is read as it is.
  if (!path_has_entry(path)) {
    if (auto s = write_blank_template(path); !s) return s;
  }
  // Batches are written on a second thread while the next ones are read; should it not start,
  // this thread writes them itself.
  BatchWriter writer;
  (void)start_batch_writer(writer, ctx);
  if (auto s = read_lines(ctx, path); !s) {
    // What was handed over before the failure is written, as it would have been in turn.
    (void)drain(writer);
    build_remaining_indexes(ctx);
    return s;
  }
  if (auto s = finish_csv_import(ctx); !s) {
    build_remaining_indexes(ctx);
    return s;
  }
  return ok_status();
}

}  // namespace

void import_csv_file(OpenJob job) {
  ImportContext ctx;
  ctx.connection = job.connection;
  ctx.table = job.table;
  ctx.app = job.app;
  std::optional<std::string> failure;
  try {
    if (auto s = run_import(ctx, job.file); !s) failure = s.error();
  } catch (const std::exception& e) {
    // Running out of memory on a huge line, say: the import ends like any other failure.
    failure = e.what();
  }
  if (failure) job.app.send_worker_error("open", job.table, Json(job.file), *failure);
}

}  // namespace orvel
