/*
 * Maps each of the twelve command names to a handler. The handler decodes its arguments through
 * ArgReader in a fixed order, runs the operation and returns an Answer, which is JSON text or an
 * error text. `dispatch_command` finds the handler by name, turns the Answer and any thrown
 * exception into one Reply, and hands it to `reply`. The open, create-sheet and export commands
 * only start detached workers and answer at once. The workers report later through `state.app`
 * events.
 */
#include "invoke/command.h"

#include <array>
#include <cstdint>
#include <new>
#include <optional>

#include "invoke/answer_json.h"
#include "invoke/args.h"
#include "invoke/jobs.h"
#include "invoke/sheet_change.h"
#include "invoke/sheet_read.h"
#include "invoke/table_name.h"
#include "invoke/worker_thread.h"

namespace orvel {
namespace {

// Decodes a required or optional argument into `var`, or answers the refusal and stops.
#define ORVEL_ARG(var, how, type, key, decoder)         \
  auto var##_r = reader.how<type>(key, decoder);        \
  if (!var##_r) return std::move(var##_r).take_error(); \
  auto var = std::move(var##_r).value()

// A command's answer: its value as JSON text, or its error text.
using Answer = Result<std::string>;

// Commands that succeed without a value answer the JSON text null.
Answer from_status(Status s) {
  if (!s) return std::move(s).take_error();
  return std::string("null");
}

Answer run_init(const CommandState& state) {
  // A process started with only its own path is refused. Otherwise the answer is every argument
  // after the program path, as a JSON array of strings.
  if (state.process_args.size() < 2) return error("引数にファイルパスを指定してください");
  Json out = Json::array();
  for (std::size_t i = 1; i < state.process_args.size(); ++i) out.push_back(state.process_args[i]);
  return write_json(out);
}

Answer run_open(const ArgReader& reader, const CommandState& state) {
  ORVEL_ARG(file, required, std::string, "file", decode_string);
  // The system would read the path up to its first NUL, another file than the one named.
  if (auto nul = file.find('\0'); nul != std::string::npos) {
    return error("nul byte found in provided data at position: " + std::to_string(nul));
  }
  OpenJob job{state.app, new_table_name(), std::move(file), state.db.connection};
  // Copied before the job is moved into the thread's closure, since `job.table` cannot be read
  // after the move.
  std::string table = job.table;
  auto started =
      start_detached_thread([job = std::move(job)]() mutable { import_csv_file(std::move(job)); });
  // If the thread cannot start, no worker runs and the page receives no events for this table
  // name.
  if (!started) return std::move(started).take_error();
  return write_json(Json(table));
}

Answer run_create_sheet(const ArgReader& reader, const CommandState& state) {
  // Both values are decoded with the u32 bound, so the casts below keep them unchanged.
  ORVEL_ARG(column, required, std::uint64_t, "column", decode_u32);
  ORVEL_ARG(record, required, std::uint64_t, "record", decode_u32);
  CreateSheetJob job{state.app, new_table_name(), state.db.connection,
                     static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(record)};
  std::string table = job.table;
  auto started = start_detached_thread(
      [job = std::move(job)]() mutable { create_blank_sheet(std::move(job)); });
  if (!started) return std::move(started).take_error();
  return write_json(Json(table));
}

Answer run_info(const ArgReader& reader, const CommandState& state) {
  ORVEL_ARG(table, required, std::string, "table", decode_string);
  auto r = invoke_info(state.db, table);
  if (!r) return std::move(r).take_error();
  return answer_json(r.value());
}

Answer run_select(const ArgReader& reader, const CommandState& state) {
  ORVEL_ARG(table, required, std::string, "table", decode_string);
  ORVEL_ARG(columns, required, std::vector<std::string>, "columns", decode_strings);
  // The keys are decoded in this order and the first failure refuses the request. A bad "offset"
  // is therefore reported only when table and columns are valid.
  ORVEL_ARG(offset, required, std::uint64_t, "offset", decode_u64);
  ORVEL_ARG(limit, required, std::uint64_t, "limit", decode_u64);
  ORVEL_ARG(order, required, OrderEntries, "order", decode_order);
  ORVEL_ARG(filters, required, std::vector<Filter>, "filters", decode_filters);
  SelectArgs args{std::move(table), std::move(columns), offset, limit,
                  std::move(order), std::move(filters)};
  auto r = invoke_select(state.db, args);
  if (!r) return std::move(r).take_error();
  return answer_json(r.value());
}

Answer run_update(const ArgReader& reader, const CommandState& state) {
  ORVEL_ARG(table, required, std::string, "table", decode_string);
  ORVEL_ARG(list, required, std::vector<std::string>, "list", decode_strings);
  return from_status(invoke_update(state.db, table, list));
}

Answer run_remove(const ArgReader& reader, const CommandState& state) {
  ORVEL_ARG(table, required, std::string, "table", decode_string);
  return from_status(invoke_remove(state.db, table));
}

Answer run_export(const ArgReader& reader, const CommandState& state) {
  ORVEL_ARG(filename, required, std::string, "filename", decode_string);
  ORVEL_ARG(table, required, std::string, "table", decode_string);
  ORVEL_ARG(columns, required, std::vector<std::string>, "columns", decode_strings);
  // Unlike in run_select, limit is decoded before offset.
  ORVEL_ARG(limit, required, std::uint64_t, "limit", decode_usize);
  ORVEL_ARG(offset, required, std::uint64_t, "offset", decode_usize);
  ORVEL_ARG(encoding, optional, std::string, "encoding", decode_string);
  ORVEL_ARG(line_ending, optional, std::string, "lineEnding", decode_string);
  ORVEL_ARG(quote_all, optional, bool, "quoteAll", decode_bool);
  ORVEL_ARG(bom, optional, bool, "bom", decode_bool);
  ORVEL_ARG(all, optional, bool, "all", decode_bool);
  ORVEL_ARG(escape_newline, optional, bool, "escapeNewline", decode_bool);
  ORVEL_ARG(order, optional, OrderEntries, "order", decode_order);
  ORVEL_ARG(filters, optional, std::vector<Filter>, "filters", decode_filters);
  // Said at once, so the page hears it; the worker checks the file it opens once more.
  if (auto free = check_path_free(state.db.connection, filename); !free) {
    return std::move(free).take_error();
  }
  ExportJob job{state.app,
                std::move(filename),
                std::move(table),
                std::move(columns),
                std::move(encoding),
                std::move(line_ending),
                state.db.connection,
                limit,
                offset,
                bom,
                quote_all,
                all,
                escape_newline,
                std::move(order),
                std::move(filters)};
  auto started =
      start_detached_thread([job = std::move(job)]() mutable { export_csv_file(std::move(job)); });
  if (!started) return std::move(started).take_error();
  // The export answers null, since it creates no table; its outcome reaches the pages only through
  // worker events.
  return std::string("null");
}

Answer run_to_file_base(const ArgReader& reader, const CommandState& state) {
  ORVEL_ARG(file, required, std::string, "file", decode_string);
  return from_status(invoke_to_file_base(state.db, file));
}

Answer run_table_name_change(const ArgReader& reader, const CommandState& state) {
  ORVEL_ARG(old_name, required, std::string, "old", decode_string);
  ORVEL_ARG(new_name, required, std::string, "new", decode_string);
  return from_status(invoke_table_name_change(state.db, old_name, new_name));
}

Answer run_query_console(const ArgReader& reader, const CommandState& state) {
  ORVEL_ARG(query, required, std::string, "query", decode_string);
  auto rows = invoke_query_console(state.db, query);
  if (!rows) return std::move(rows).take_error();
  return answer_json(rows.value());
}

#undef ORVEL_ARG

using Handler = Answer (*)(const ArgReader&, const CommandState&);

struct Command {
  std::string_view name;
  Handler run;
};

// The two capture-free lambdas convert to Handler pointers and adapt commands that take no
// arguments. The array's size must match its twelve entries.
const std::array<Command, 12>& commands() {
  static const std::array<Command, 12> table = {{
      {"invoke_init", [](const ArgReader&, const CommandState& s) { return run_init(s); }},
      {"invoke_open", run_open},
      {"invoke_create_sheet", run_create_sheet},
      {"invoke_info", run_info},
      {"invoke_select", run_select},
      {"invoke_update", run_update},
      {"invoke_remove", run_remove},
      {"invoke_export", run_export},
      {"invoke_to_file_base", run_to_file_base},
      {"invoke_to_memory_base",
       [](const ArgReader&, const CommandState& s) {
         return from_status(invoke_to_memory_base(s.db));
       }},
      {"invoke_table_name_change", run_table_name_change},
      {"invoke_query_console", run_query_console},
  }};
  return table;
}

}  // namespace

const std::vector<std::string_view>& command_names() {
  // Built once on first call from the same table that dispatch searches, so the names and their
  // order always agree with it.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    for (const auto& c : commands()) v.push_back(c.name);
    return v;
  }();
  return names;
}

std::string not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool dispatch_command(std::string_view name, const Json& args, const ReplyFn& reply,
                      const CommandState& state) {
  // A linear search; the first entry whose name matches exactly wins.
  for (const auto& command : commands()) {
    if (command.name != name) continue;
    ArgReader reader{command.name, args};
    // A command that runs out of memory, while decoding, running or writing its answer, answers
    // so; the store's lock has been left usable by then (with_store).
    Reply answer{false, std::string()};
    try {
      Answer result = command.run(reader, state);
      // A failed Answer becomes an ok=false Reply whose text is the bare error message, with no
      // JSON quoting.
      answer = result ? Reply{true, std::move(result).value()} : Reply{false, result.error()};
    } catch (const std::bad_alloc&) {
      answer = Reply{false, kOutOfMemoryText};
    } catch (const std::exception& e) {
      answer = Reply{false, e.what()};
    }
    // `reply` is called outside the try, so an exception it throws is not turned into an answer
    // and goes to the caller.
    reply(std::move(answer));
    return true;
  }
  return false;
}

}  // namespace orvel
