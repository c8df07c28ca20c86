/*
 * Implements the test harness that drives the core as the page does. Core builds a fresh store
 * with create_db_manager, points its emitter at its own EventLog, and call parses the JSON
 * arguments, runs dispatch_command and keeps the one reply; ok and err wrap call to expect success
 * or failure. EventLog guards its vector with mu and wakes waiters on every push, so a test can
 * block on events sent from worker threads. wait_for_workers polls the detached-thread count, and
 * TempDir makes and removes a folder of its own.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "invoke/worker_thread.h"

namespace orvel::testing {

// The lambda captures this, so the EventLog must outlive every copy of the emitter.
EmitFn EventLog::emitter() {
  return [this](const std::string& name, const Json& payload) {
    std::lock_guard<std::mutex> guard(mu);
    events.push_back(Event{name, payload});
    cv.notify_all();
  };
}

// Each wake rescans the whole history, so an event recorded before the call still counts; false
// means the timeout passed first.
bool EventLog::wait_for(const std::string& name, const Json* payload,
                        std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu);
  return cv.wait_for(lock, timeout, [&] {
    for (const auto& e : events) {
      if (e.name == name && (payload == nullptr || e.payload == *payload)) return true;
    }
    return false;
  });
}

// A copy taken under the lock, so the caller can read it without holding mu.
std::vector<Event> EventLog::snapshot() {
  std::lock_guard<std::mutex> guard(mu);
  return events;
}

Core::Core() : Core(std::vector<std::string>{"csv-orvel"}) {}

Core::Core(std::vector<std::string> process_args) {
  auto db = create_db_manager();
  if (!db) throw std::runtime_error(db.error());
  state.db = std::move(db).value();
  state.app.emit = log.emitter();
  state.process_args = std::move(process_args);
}

Reply Core::call(const std::string& name, const std::string& args) {
  auto parsed = parse_json(args);
  if (!parsed) {
    ADD_FAILURE() << "bad test arguments: " << args << ": " << parsed.error();
    return Reply{false, parsed.error()};
  }
  // The default reply covers a handler that never answers; counting replies lets the test expect
  // exactly one.
  Reply out{false, "no reply"};
  int replies = 0;
  bool handled = dispatch_command(
      name, parsed.value(),
      [&](Reply r) {
        ++replies;
        out = std::move(r);
      },
      state);
  if (!handled) return Reply{false, not_found_text(name)};
  EXPECT_EQ(replies, 1) << name;
  return out;
}

Json Core::ok(const std::string& name, const std::string& args) {
  Reply r = call(name, args);
  EXPECT_TRUE(r.ok) << name << " " << args << " failed: " << r.text;
  // A null Json on failure lets the test go on; a successful reply's text is taken to be JSON.
  if (!r.ok) return Json();
  return parse_json(r.text).value();
}

std::string Core::err(const std::string& name, const std::string& args) {
  Reply r = call(name, args);
  EXPECT_FALSE(r.ok) << name << " " << args << " answered " << r.text;
  return r.ok ? std::string() : r.text;
}

// Polls every 2 ms and returns quietly at the deadline, even with workers still running.
void wait_for_workers(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running_detached_threads() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "orvel-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, inside tmpl's own buffer.
  char* made = mkdtemp(tmpl.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path = made;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

}  // namespace orvel::testing
