// Helpers for driving the core through dispatch_command, as the page does.
#ifndef ORVEL_TESTS_TEST_SUPPORT_H_
#define ORVEL_TESTS_TEST_SUPPORT_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "invoke/command.h"

namespace orvel::testing {

struct Event {
  std::string name;
  Json payload;
};

// Records every event in the order sent; safe to use from worker threads.
struct EventLog {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Event> events;

  EmitFn emitter();
  // Waits until an event `name` (with `payload`, when given) has been recorded.
  bool wait_for(const std::string& name, const Json* payload = nullptr,
                std::chrono::milliseconds timeout = std::chrono::seconds(240));
  std::vector<Event> snapshot();
};

// A fresh in-memory store with a recording emitter.
struct Core {
  CommandState state;
  EventLog log;

  Core();
  explicit Core(std::vector<std::string> process_args);

  // Runs one request. `args` is JSON text. A name that is not handled gives the not-found text.
  Reply call(const std::string& name, const std::string& args = "{}");
  // The value of a successful request, parsed; fails the test otherwise.
  Json ok(const std::string& name, const std::string& args = "{}");
  // The error text of a failed request; fails the test otherwise.
  std::string err(const std::string& name, const std::string& args = "{}");
};

// Waits until no worker thread is running.
void wait_for_workers(std::chrono::milliseconds timeout = std::chrono::seconds(240));

// A folder of its own under the system's temporary folder, removed at destruction.
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  std::string file(const std::string& name) const { return path + "/" + name; }
};

}  // namespace orvel::testing

#endif  // ORVEL_TESTS_TEST_SUPPORT_H_
