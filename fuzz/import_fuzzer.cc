// Fuzz target: the bytes of a CSV file, imported end to end and read back.
//
// Each input is written to a file in the scratch folder and imported through invoke_open, against
// a fresh store; the import runs on its worker thread, with the worker's stack, and is waited
// for (sandbox.h). The sheet is then read back as the page reads it: its info, its
// first page, and an export of all of it, with the export's options picked by the input's hash.
// A complete import must leave a sheet that each of these reads without an error (a page of a
// sheet without columns excepted: its statement has no column to select).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "sandbox.h"

namespace {

using orvel::Json;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

Json answer(const orvel::CommandState& state, const char* name, const Json& args, bool must) {
  orvel::Reply reply{false, ""};
  orvel::fuzz::call(state, name, args, reply);
  if (!reply.ok) {
    if (must && !orvel::fuzz::budget_spent()) fail(name, reply.text);
    return Json();
  }
  auto value = orvel::parse_json(reply.text);
  if (!value) fail(name, "the answer is not JSON: " + reply.text);
  return std::move(value).value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvel::fuzz::begin_input();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = orvel::fuzz::scratch_dir() + "/in.csv";
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));

  orvel::fuzz::Events events;
  const orvel::CommandState state = orvel::fuzz::fresh_state(events);
  const Json named = answer(state, "invoke_open", Json{{"file", path}}, true);
  const std::string table = named.is_string() ? named.get<std::string>() : "";
  const int opened = events.count("emit-open");
  if (opened + events.count("emit-error") != 1) fail("import", "not exactly one end event");
  const bool must = opened == 1;

  Json info = answer(state, "invoke_info", Json{{"table", table}}, must);
  Json columns = info.is_object() ? info["columns"] : Json::array();
  answer(state, "invoke_select",
         Json{{"table", table}, {"columns", columns}, {"offset", 0}, {"limit", 50},
              {"order", Json::object()}, {"filters", Json::array()}},
         must && !columns.empty());  // a page of no columns is a syntax error

  const std::size_t pick = std::hash<std::string_view>{}(bytes);
  static const char* const kEncodings[] = {"UTF-8", "Shift-JIS", "EUC-JP"};
  static const char* const kLineEnds[] = {"\\n", "\\r", "\\r\\n"};
  Json args{{"filename", orvel::fuzz::scratch_dir() + "/out.csv"},
            {"table", table},
            {"columns", columns},
            {"limit", 0},
            {"offset", 0},
            {"encoding", kEncodings[pick % 3]},
            {"lineEnding", kLineEnds[pick / 3 % 3]},
            {"quoteAll", (pick & 16) != 0},
            {"bom", (pick & 32) != 0},
            {"escapeNewline", (pick & 64) != 0}};
  if (pick & 128) args["order"] = Json{{"id", "desc"}};
  answer(state, "invoke_export", args, true);
  if (must && !orvel::fuzz::budget_spent() && events.count("emit-finish") != 1) {
    fail("export", "no emit-finish after a complete import");
  }
  return 0;
}
