/*
 * Builds a sheet's table and its three indexes, either under a lock the caller already holds or by
 * taking the store's lock through with_store for this one call.
 */
#include "invoke/sheet_table.h"

#include "base/sql_text.h"

namespace orvel {

Status create_sheet_table_locked(LockedStore& store, const std::string& table) {
  const std::string t = quote_ident(table);
  const std::string statements[] = {
      "CREATE TABLE " + t +
          " (id INTEGER PRIMARY KEY AUTOINCREMENT, ordinal REAL, deleted_at INTEGER DEFAULT NULL);",
      "CREATE INDEX " + quote_ident(table + "_index") + " ON " + t + " (id);",
      "CREATE INDEX " + quote_ident(table + "_ordinal_index") + " ON " + t + " (ordinal);",
      "CREATE INDEX " + quote_ident(table + "_deleted_at_index") + " ON " + t + " (deleted_at);",
  };
  if (auto s = execute_batch(store.db, kSheetPragmas); !s) return s;
  for (const auto& sql : statements) {
    if (auto s = execute(store.db, sql); !s) return s;
  }
  return ok_status();
}

Status create_sheet_table(const ConnectionHandle& connection, const std::string& table) {
  return with_store(connection,
                    [&](LockedStore& store) { return create_sheet_table_locked(store, table); });
}

}  // namespace orvel
