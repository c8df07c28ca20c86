// Fuzz target: requests into dispatch_command, as the page sends them.
//
// An input is up to 16 requests, one per line, each {"cmd": NAME, "args": OBJECT} as the driver
// (orvel-dispatch) reads them; lines that are not such a request are skipped, as are requests
// nested deeper than the shell and the driver accept. Each input gets a fresh store and an empty
// scratch folder, and each worker command waits for its worker, so an input replays exactly.
//
// Two rewrites before a request is dispatched. Table names are drawn at random, so "$" and a
// digit d, anywhere in a text of the arguments, stands for table number d (modulo their number)
// that invoke_open and invoke_create_sheet answered earlier in the input. Then the file
// arguments (`file` of invoke_open and invoke_to_file_base, `filename` of invoke_export) are
// mapped into the scratch folder (sandbox.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox.h"

namespace {

using orvel::Json;

constexpr int kMostRequests = 16;
constexpr int kMostDepth = 256;  // as the shell and the driver limit a request

bool nested_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMostDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

void name_tables(Json& value, const std::vector<std::string>& tables) {
  if (value.is_string()) {
    if (tables.empty()) return;
    auto& text = value.get_ref<std::string&>();
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '$' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
        out += tables[static_cast<std::size_t>(text[++i] - '0') % tables.size()];
      } else {
        out.push_back(text[i]);
      }
    }
    text = std::move(out);
  } else if (value.is_structured()) {
    for (auto& element : value) name_tables(element, tables);
  }
}

void map_paths(std::string_view command, Json& args) {
  const char* key = command == "invoke_export" ? "filename"
                    : command == "invoke_open" || command == "invoke_to_file_base" ? "file"
                                                                                    : nullptr;
  if (key == nullptr || !args.is_object()) return;
  // Every occurrence: the decoder takes the last of repeated keys.
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (it.key() == key && it->is_string()) {
      *it = orvel::fuzz::map_path(it->get<std::string>(), command == "invoke_to_file_base");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvel::fuzz::begin_input();
  orvel::fuzz::Events events;
  const orvel::CommandState state = orvel::fuzz::fresh_state(events);
  std::vector<std::string> tables;

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (int requests = 0; !rest.empty() && requests < kMostRequests;) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
    if (nested_too_deep(line)) continue;
    auto request = orvel::parse_json(line);
    if (!request) continue;
    const Json* cmd = orvel::find_key(request.value(), "cmd");
    if (cmd == nullptr || !cmd->is_string()) continue;
    ++requests;
    const std::string name = cmd->get<std::string>();
    const Json* given = orvel::find_key(request.value(), "args");
    Json args = given ? *given : Json::object();
    name_tables(args, tables);
    map_paths(name, args);

    orvel::Reply reply{false, ""};
    if (!orvel::fuzz::call(state, name, args, reply)) continue;
    // The page parses every answer; a success must be JSON it can read.
    if (reply.ok && !orvel::parse_json(reply.text)) {
      std::fprintf(stderr, "%s answered text that is not JSON: %s\n", name.c_str(),
                   reply.text.c_str());
      std::abort();
    }
    if (reply.ok && (name == "invoke_open" || name == "invoke_create_sheet")) {
      auto table = orvel::parse_json(reply.text);
      if (table && table->is_string()) tables.push_back(table->get<std::string>());
    }
  }
  return 0;
}
