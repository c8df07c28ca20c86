/*
 * Collects events under one mutex; drain_pending makes a burst of pushes ask for a single drain:
 * push, push gives true, false; after take_all, the next push gives true again.
 */
#include "shell/event_queue.h"

#include <utility>

namespace orvel {

bool push_event(EventQueue& q, QueuedEvent event) {
  std::lock_guard<std::mutex> guard(q.mu);
  q.events.push_back(std::move(event));
  if (q.drain_pending) return false;
  q.drain_pending = true;
  return true;
}

std::deque<QueuedEvent> take_all_events(EventQueue& q) {
  std::lock_guard<std::mutex> guard(q.mu);
  q.drain_pending = false;
  return std::exchange(q.events, {});
}

}  // namespace orvel
