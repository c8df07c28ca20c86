// Events on their way from any thread to the event-loop thread, kept in the order sent.
//
// Thread-safety: push may be called from any thread, concurrently; take_all from one thread.
#ifndef ORVEL_SHELL_EVENT_QUEUE_H_
#define ORVEL_SHELL_EVENT_QUEUE_H_

#include <deque>
#include <mutex>
#include <string>

#include "base/json.h"
#include "thread_annotations.h"

namespace orvel {

struct QueuedEvent {
  std::string name;
  Json payload;
};

struct EventQueue {
  std::mutex mu;
  std::deque<QueuedEvent> events GUARDED_BY(mu);
  // True while a drain has been asked of the loop and has not yet taken the events.
  bool drain_pending GUARDED_BY(mu) = false;
};

// Adds an event. Returns true when the caller must ask the loop to drain (exactly once for a
// run of pushes that the loop has not yet taken).
bool push_event(EventQueue& q, QueuedEvent event);

// Takes every queued event, in order, and clears the pending drain.
std::deque<QueuedEvent> take_all_events(EventQueue& q);

}  // namespace orvel

#endif  // ORVEL_SHELL_EVENT_QUEUE_H_
