// A global operator new/delete that counts, for the programs that need to
// see every allocation: how many were made, how many are still live, their
// live and peak bytes, and a way to make the k-th allocation from now fail
// (std::bad_alloc from the throwing forms, null from the nothrow ones).
// Link it only into a program that owns it (a test program or a benchmark),
// since it replaces the allocator of the whole program. The counts may be
// taken while several threads allocate; arming a failure is for programs on
// one thread.
#ifndef TESSARY_TESTING_COUNTING_ALLOCATOR_H_
#define TESSARY_TESTING_COUNTING_ALLOCATOR_H_

#include <cstddef>
#include <cstdint>

namespace tessary::counting_allocator {

// Allocations made since the program started, every form together.
int64_t Allocations();

// Allocations not freed yet.
int64_t Live();

// Usable bytes (malloc_usable_size) of the allocations not freed yet.
std::size_t LiveBytes();

// Starts a peak measurement: the peak is reset to the bytes live now, which
// are returned as the baseline.
std::size_t StartPeak();

// The most bytes live at once since the last StartPeak (or the start).
std::size_t PeakBytes();

// Makes the k-th allocation from now fail (k >= 1); 0 disarms. An armed
// failure fires once.
void FailAllocation(int64_t k);

// True when the armed failure has fired.
bool FailureFired();

}  // namespace tessary::counting_allocator

#endif  // TESSARY_TESTING_COUNTING_ALLOCATOR_H_
