// The bridge's wire format and the ordered hand-over of events to the event-loop thread.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/bridge_message.h"
#include "shell/event_queue.h"

namespace orvel {
namespace {

// A request parses only with a numeric id, a string cmd and, if present, an object args.
TEST(ShellBridge, ParsesRequests) {
  BridgeParse p = parse_bridge_request(R"({"id":3,"cmd":"invoke_info","args":{"table":"T1"}})");
  ASSERT_TRUE(p.request.has_value()) << p.error;
  EXPECT_EQ(p.request->id, 3);
  EXPECT_EQ(p.request->cmd, "invoke_info");
  EXPECT_EQ(write_json(p.request->args), R"({"table":"T1"})");

  // A request without args still gets an args object, so handlers need not check for its absence.
  p = parse_bridge_request(R"({"id":4,"cmd":"plugin:app|version"})");
  ASSERT_TRUE(p.request.has_value());
  EXPECT_TRUE(p.request->args.is_object());

  struct Bad {
    const char* text;
    bool has_id;
  } bad[] = {
      {"not json", false},
      {R"({"cmd":"x"})", false},
      {R"({"id":"1","cmd":"x"})", false},
      {R"({"id":1})", true},
      {R"({"id":1,"cmd":7})", true},
      {R"({"id":1,"cmd":"x","args":[1]})", true},
  };
  // has_id is true only where the text is an object whose id is a number, so the refusal can be
  // sent back under that id; a string id such as "1" counts as no id.
  for (const Bad& b : bad) {
    p = parse_bridge_request(b.text);
    EXPECT_FALSE(p.request.has_value()) << b.text;
    EXPECT_EQ(p.id.has_value(), b.has_id) << b.text;
    EXPECT_FALSE(p.error.empty()) << b.text;
  }
}

// `levels` arrays or objects, one inside the other, around a 1.
std::string nested(std::size_t levels, bool objects) {
  // For example nested(2, false) gives "[[1]]" and nested(1, true) gives {"a":1}.
  std::string s;
  for (std::size_t i = 0; i < levels; ++i) s += objects ? "{\"a\":" : "[";
  s += "1";
  for (std::size_t i = 0; i < levels; ++i) s += objects ? "}" : "]";
  return s;
}

// Copying or decoding a deeply nested request recurses once per level: the parser must refuse it
// first, and still give the id so the page's request is answered rather than left waiting.
TEST(ShellBridge, RefusesRequestsNestedTooDeep) {
  const std::string refused = "invalid request: arrays and objects nested deeper than 256 levels";
  // The message itself and "args" take two of the levels.
  struct Case {
    std::size_t levels;
    bool objects;
    bool accepted;
  } cases[] = {
      {kMaxJsonDepth - 2, false, true},
      {kMaxJsonDepth - 2, true, true},
      {kMaxJsonDepth - 1, false, false},
      {kMaxJsonDepth - 1, true, false},
      {10000, false, false},
      {10000, true, false},
      {1000000, false, false},
  };
  // Each case sits inside a message with id 9, so every refused case must still report id 9 along
  // with the fixed refusal text.
  for (const Case& c : cases) {
    std::string text =
        R"({"id":9,"cmd":"invoke_select","args":{"columns":)" + nested(c.levels, c.objects) + "}}";
    BridgeParse p = parse_bridge_request(text);
    EXPECT_EQ(p.request.has_value(), c.accepted) << c.levels << (c.objects ? " objects" : "");
    if (c.accepted) continue;
    EXPECT_EQ(p.error, refused) << c.levels;
    ASSERT_TRUE(p.id.has_value()) << c.levels;
    EXPECT_EQ(*p.id, 9);
  }
  // Nesting as deep in a message that is no object, or before its id, leaves nothing to answer.
  BridgeParse p = parse_bridge_request(nested(10000, false));
  EXPECT_EQ(p.error, refused);
  EXPECT_FALSE(p.id.has_value());
  // Here the deep args come before the id, so the id has not been read when the refusal happens.
  p = parse_bridge_request(R"({"args":)" + nested(10000, true) + R"(,"id":9,"cmd":"x"})");
  EXPECT_EQ(p.error, refused);
  EXPECT_FALSE(p.id.has_value());

  // A well-formed request after the refusals still parses with its own id.
  p = parse_bridge_request(R"({"id":10,"cmd":"invoke_info","args":{"table":"T1"}})");
  ASSERT_TRUE(p.request.has_value()) << p.error;
  EXPECT_EQ(p.request->id, 10);
}

TEST(ShellBridge, AnswersABrokenRequestByTheIdItSent) {
  // The broken literal comes after the id, so the id is already known when parsing fails.
  BridgeParse p = parse_bridge_request(R"({"id":11,"cmd":"invoke_info","args":{"table":tru}})");
  EXPECT_FALSE(p.request.has_value());
  ASSERT_TRUE(p.id.has_value());
  EXPECT_EQ(*p.id, 11);
  EXPECT_EQ(p.error.rfind("invalid request: ", 0), 0u) << p.error;
  // An id whose own text breaks is no id.
  p = parse_bridge_request(R"({"id":1.,"cmd":"invoke_info"})");
  EXPECT_FALSE(p.id.has_value());
}

TEST(ShellBridge, Messages) {
  // The value text goes into the message as it is, while the error text is escaped as a JSON
  // string.
  EXPECT_EQ(answer_ok_message(7, "[1,\"a\"]"), R"({"id":7,"ok":true,"value":[1,"a"]})");
  EXPECT_EQ(answer_error_message(8, "Command \"x\" not found"),
            R"({"id":8,"ok":false,"error":"Command \"x\" not found"})");
  EXPECT_EQ(event_message("emit-open", Json("T1")), R"({"event":"emit-open","payload":"T1"})");
  EXPECT_EQ(event_message("emit-first", Json(nullptr)), R"({"event":"emit-first","payload":null})");
  // The message becomes a JavaScript string literal: its \" turns into \\\" because the backslash
  // and the quote are each escaped again. The call is guarded so a page without the receiver gives
  // no error.
  EXPECT_EQ(
      receive_script(R"({"event":"emit-open","payload":"T\"1"})"),
      R"(window.__orvelReceive&&window.__orvelReceive("{\"event\":\"emit-open\",\"payload\":\"T\\\"1\"}");)");
}

TEST(ShellBridge, EventQueueAsksForOneDrainPerBatch) {
  EventQueue q;
  // push_event returns true only when the queue was empty, which is the one time a drain must be
  // asked for; once take_all_events empties it, the next push asks again.
  EXPECT_TRUE(push_event(q, {"a", nullptr}));
  EXPECT_FALSE(push_event(q, {"b", nullptr}));
  auto taken = take_all_events(q);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].name, "a");
  EXPECT_EQ(taken[1].name, "b");
  EXPECT_TRUE(take_all_events(q).empty());
  EXPECT_TRUE(push_event(q, {"c", nullptr}));
}

TEST(ShellBridge, EventQueueKeepsEachSendersOrder) {
  EventQueue q;
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> threads;
  std::vector<Json> seen;
  std::atomic<bool> done{false};
  // After done is seen, one last take catches events pushed between the final loop pass and the
  // flag.
  std::thread drainer([&] {
    while (!done.load()) {
      for (auto& e : take_all_events(q)) seen.push_back(e.payload);
    }
    for (auto& e : take_all_events(q)) seen.push_back(e.payload);
  });
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&q, t] {
      for (int i = 0; i < kEach; ++i) push_event(q, {"e", Json::array({t, i})});
    });
  }
  for (auto& th : threads) th.join();
  done = true;
  drainer.join();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  // Each payload is [sender, index]; next[t] holds the index expected from sender t, so any
  // reordering or gap within a sender fails, and the size check above catches lost events.
  for (const Json& p : seen) {
    int t = p[0].get<int>();
    ASSERT_EQ(p[1].get<int>(), next[t]) << "sender " << t;
    ++next[t];
  }
}

}  // namespace
}  // namespace orvel
