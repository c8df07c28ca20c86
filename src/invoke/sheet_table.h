// The sheet table: its creation sequence, shared by the import and blank-sheet workers.
#ifndef ORVEL_INVOKE_SHEET_TABLE_H_
#define ORVEL_INVOKE_SHEET_TABLE_H_

#include <string>

#include "db_manager.h"

namespace orvel {

// The three connection settings run before every CREATE TABLE (83 bytes).
inline constexpr const char kSheetPragmas[] =
    "PRAGMA journal_mode = WAL;\nPRAGMA synchronous = NORMAL;\nPRAGMA temp_store = MEMORY;";

// Makes the table `table` with its fixed columns `id`, `ordinal`, `deleted_at` and its three
// indexes, under one hold of the store's lock: the pragma batch, CREATE TABLE, then the indexes
// on id, ordinal and deleted_at. The first statement that fails stops the sequence (what ran
// before it stays) and is answered as SQLite's text.
Status create_sheet_table(const ConnectionHandle& connection, const std::string& table);

// The same sequence on a connection whose lock the caller already holds.
Status create_sheet_table_locked(LockedStore& store, const std::string& table);

}  // namespace orvel

#endif  // ORVEL_INVOKE_SHEET_TABLE_H_
