// An allocator for tests that fails on request: the test binary replaces the global operator
// new and delete, and a thread that arms the countdown sees its n-th allocation from then on
// throw std::bad_alloc, once. Other threads are never failed.
#ifndef ORVEL_TESTS_FAILING_ALLOC_H_
#define ORVEL_TESTS_FAILING_ALLOC_H_

namespace orvel::testing {

// The n-th allocation (counted from 1) of this thread from now on fails; 0 disarms.
void fail_allocation_after(long n);
// Whether the armed failure has not happened yet (and so is disarmed by this call).
bool disarm_failing_allocation();

}  // namespace orvel::testing

#endif  // ORVEL_TESTS_FAILING_ALLOC_H_
