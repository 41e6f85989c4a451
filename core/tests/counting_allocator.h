// A global operator new/delete that counts, for the tests that need to see
// every allocation: how many were made, how many are still live, and a way
// to make the k-th allocation from now fail (std::bad_alloc from the
// throwing forms, null from the nothrow ones). Linked only into the test
// program that owns it, since it replaces the allocator of the whole
// program.
#ifndef TESSARY_CORE_TESTS_COUNTING_ALLOCATOR_H_
#define TESSARY_CORE_TESTS_COUNTING_ALLOCATOR_H_

#include <cstdint>

namespace counting_allocator {

// Allocations made since the program started, every form together.
int64_t Allocations();

// Allocations not freed yet.
int64_t Live();

// Makes the k-th allocation from now fail (k >= 1); 0 disarms. An armed
// failure fires once.
void FailAllocation(int64_t k);

// True when the armed failure has fired.
bool FailureFired();

}  // namespace counting_allocator

#endif  // TESSARY_CORE_TESTS_COUNTING_ALLOCATOR_H_
