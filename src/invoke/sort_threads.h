// SQLite's big sorts on helper threads, for the units of work that sort a whole column: the
// import's deferred indexes and the first read of a sorted sheet.
//
// With temporary storage in memory, SQLite sorts a whole column as one list of separately
// allocated keys; with file-backed temporary storage it sorts runs the size of the page cache
// on helper threads and merges them: several times as fast for a million values. Switching
// drops the connection's temporary tables, so it is done only while there are none and no
// transaction is open. Callers hold the store's lock from begin to end.
#ifndef ORVEL_INVOKE_SORT_THREADS_H_
#define ORVEL_INVOKE_SORT_THREADS_H_

#include <sqlite3.h>

namespace orvel {

struct SortSettings {
  bool store_switched;  // temporary storage switched to files
  int threads;          // the connection's helper thread limit before
};

// Switches temporary storage to files where that is safe and allows up to four helper threads.
SortSettings begin_threaded_sort(sqlite3* db);
// Puts both settings back. Answers whether storage had been switched: a sort that failed then
// may be run again in memory, since temporary files may be out of reach.
bool end_threaded_sort(sqlite3* db, const SortSettings& settings);

}  // namespace orvel

#endif  // ORVEL_INVOKE_SORT_THREADS_H_
