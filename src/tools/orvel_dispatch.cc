// orvel-dispatch: drives the core through the command layer, one JSON request per line.
//
//   stdin:  {"cmd": NAME, "args": OBJECT}            one request per line
//   stdout: {"ok": VALUE} or {"err": TEXT}           one line per request, in request order
//           {"event": NAME, "payload": VALUE}        each event, as it is sent
//
// A line that is no JSON request, or nests deeper than kMaxJsonDepth, is answered with an error
// and the next line is read. Its own arguments are taken as the program's, so invoke_init
// answers them. At the end of its input it waits up to 60 s for the workers still running, then
// exits.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "invoke/command.h"
#include "invoke/worker_thread.h"

namespace {

std::mutex g_out_mu;

void write_line(const std::string& line) {
  std::lock_guard<std::mutex> guard(g_out_mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string error_line(const std::string& text) {
  std::string line = "{\"err\":";
  orvel::append_json_string(text, line);
  return line + "}";
}

}  // namespace

int main(int argc, char** argv) {
  auto db = orvel::create_db_manager();
  if (!db) {
    std::fprintf(stderr, "%s\n", db.error().c_str());
    return 1;
  }
  orvel::CommandState state;
  state.db = std::move(db).value();
  state.app.emit = [](const std::string& event, const orvel::Json& payload) {
    std::string line = "{\"event\":";
    orvel::append_json_string(event, line);
    line += ",\"payload\":";
    orvel::append_json(payload, line);
    write_line(line + "}");
  };
  for (int i = 0; i < argc; ++i) state.process_args.emplace_back(argv[i]);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = orvel::parse_json(line);
    if (!request) {
      write_line(error_line("invalid request: " + request.error()));
      continue;
    }
    const orvel::Json* cmd = orvel::find_key(request.value(), "cmd");
    if (cmd == nullptr || !cmd->is_string()) {
      write_line(error_line("invalid request: \"cmd\" must be a string"));
      continue;
    }
    const orvel::Json* args = orvel::find_key(request.value(), "args");
    static const orvel::Json kNoArgs = orvel::Json::object();
    const std::string& name = cmd->get_ref<const std::string&>();
    bool handled = orvel::dispatch_command(
        name, args ? *args : kNoArgs,
        [](orvel::Reply reply) {
          write_line(reply.ok ? "{\"ok\":" + reply.text + "}" : error_line(reply.text));
        },
        state);
    if (!handled) write_line(error_line(orvel::not_found_text(name)));
  }

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (orvel::running_detached_threads() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Workers still running past the deadline end with the process, as they do in the program;
  // skipping the exit handlers keeps them from running into torn-down statics.
  std::fflush(stdout);
  if (orvel::running_detached_threads() > 0) std::_Exit(0);
  return 0;
}
