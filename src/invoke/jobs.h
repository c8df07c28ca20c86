// What a worker command hands, whole, to the thread it starts; and the workers' bodies.
//
// Each record is moved into its worker thread, which owns it from then on. The connection
// handle is a clone of DbManager's; workers take the store's lock through with_store only.
#ifndef ORVEL_INVOKE_JOBS_H_
#define ORVEL_INVOKE_JOBS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db_manager.h"
#include "invoke/app_handle.h"
#include "invoke/args.h"

namespace orvel {

struct OpenJob {
  AppHandle app;
  std::string table;
  std::string file;
  ConnectionHandle connection;
};

struct CreateSheetJob {
  AppHandle app;
  std::string table;
  ConnectionHandle connection;
  std::uint32_t column;
  std::uint32_t record;
};

// Absent values stay absent; the export worker applies its defaults.
struct ExportJob {
  AppHandle app;
  std::string filename;
  std::string table;
  std::vector<std::string> columns;
  std::optional<std::string> encoding;
  std::optional<std::string> line_ending;
  ConnectionHandle connection;
  std::uint64_t limit;
  std::uint64_t offset;
  std::optional<bool> bom;
  std::optional<bool> quote_all;
  std::optional<bool> all;
  std::optional<bool> escape_newline;
  std::optional<OrderEntries> order;
  std::optional<std::vector<Filter>> filters;
};

// Worker bodies, each run on its own detached thread. They report only through events.
void import_csv_file(OpenJob job);
void create_blank_sheet(CreateSheetJob job);
void export_csv_file(ExportJob job);

}  // namespace orvel

#endif  // ORVEL_INVOKE_JOBS_H_
