// The file an export writes, put in place only when it is whole.
//
// A regular file at the target (after following links at the end of the path), or no file
// there yet, is written as a new file in the target's folder, which replaces the target by a
// rename once every byte is written and synced; until then, and after any failure, the target
// keeps what it held. Where the file system allows it the new file has no name until it is put
// in place (O_TMPFILE), so a process that ends midway leaves nothing behind; elsewhere it has a
// hidden name beside the target, locked while in use, which a later export to the same target
// removes once no process holds it. A target that exists and is not a regular file (a device,
// a named pipe) can't be replaced, and is written in place; so is a file that only a link of
// the kernel's reaches (a pipe or a deleted file at /proc/self/fd/N), through that link, a
// regular one emptied first.
//
// The new file takes the old file's permission bits (and, where allowed, its owner and group),
// or 0666 less the process's umask when there was none.
//
// Thread-safety: an OutputFile belongs to one thread. Several exports to one target may run at
// once; each puts a whole file in place, the last to finish wins.
#ifndef ORVEL_INVOKE_OUTPUT_FILE_H_
#define ORVEL_INVOKE_OUTPUT_FILE_H_

#include <string>
#include <string_view>

#include "base/result.h"
#include "db_manager.h"

namespace orvel {

struct OutputFile {
  int fd = -1;          // where the bytes go
  int folder_fd = -1;   // the target's folder (O_PATH); -1 when written in place
  std::string name;     // the target's name in its folder
  std::string temp;     // the new file's name in the folder; empty while it has none
  bool anonymous = false;  // made with O_TMPFILE: named only when put in place
  bool committed = false;
  int old_fd = -1;      // the file that was replaced, held until the export ends

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes a new file that was not put in place, and closes what is open.
  ~OutputFile();
};

// Prepares to write `filename`. Refuses the store's files and files being imported
// (check_file_free, check_place_free) as they stand now. Fails with the system's text when the
// target can't be written: a missing folder, a folder as the target, no permission on the
// file, or a folder that doesn't allow the new file (whose text says so).
Status open_output_file(const ConnectionHandle& connection, const std::string& filename,
                        OutputFile& out);

// Writes all of `bytes` to the file.
Status write_output(OutputFile& out, std::string_view bytes);

// Syncs the new file and puts it in place of the target, once more checking that the target is
// not the store's or an import's by now. Does nothing for a file written in place. After a
// failure the target is as it was and the new file is gone.
Status commit_output_file(const ConnectionHandle& connection, OutputFile& out);

}  // namespace orvel

#endif  // ORVEL_INVOKE_OUTPUT_FILE_H_
