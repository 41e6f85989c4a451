/*
 * Replaces the program's operator new and delete with malloc-backed versions that keep running
 * totals. Each form of new ends in Allocate, which first gives an armed failure its chance, then
 * gets the memory and hands it to Count; each form of delete ends in Free, which undoes the byte
 * count before releasing. The functions in the named namespace read or reset that shared state. A
 * peak reading covers a stretch of code when StartPeak is called before it and PeakBytes after.
 */
#include "counting_allocator.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Atomic counters, so that programs with threads can be measured too; an
// armed failure is for programs on one thread.
std::atomic<int64_t> allocations{0};
std::atomic<int64_t> frees{0};
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};
int64_t fail_countdown = 0;  // 0: no failure armed
bool fired = false;

void Count(void* p) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // fetch_add returns the total before this block, so the block's size is added again to get the
  // total that includes it. The size is what malloc really set aside, not what was asked for; Free
  // subtracts the same measure, so the total balances.
  const std::size_t live = live_bytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
                           malloc_usable_size(p);
  std::size_t peak = peak_bytes.load(std::memory_order_relaxed);
  // A failed exchange reloads peak with the current value, so the loop ends once this thread has
  // stored its total or another has stored one at least as high.
  while (live > peak && !peak_bytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

// Null when the armed failure falls on this allocation.
void* Allocate(std::size_t size, std::size_t alignment) {
  // With a countdown of 3, two calls go through and the third takes it to 0 and fails. It then
  // stays at 0, so later calls succeed. The failed call returns before Count and leaves the totals
  // alone.
  if (fail_countdown > 0 && --fail_countdown == 0) {
    fired = true;
    return nullptr;
  }
  // malloc(0) may return null, which the callers would take for a failed allocation.
  if (size == 0) size = 1;
  void* p = nullptr;
  // malloc already meets alignments up to max_align_t; larger ones go to posix_memalign, whose
  // blocks free() accepts too, so Free needs no alignment.
  if (alignment <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else if (posix_memalign(&p, alignment, size) != 0) {
    p = nullptr;
  }
  if (p != nullptr) Count(p);
  return p;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* p = Allocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Kept out of line so that the compiler does not see free() applied to
// memory from operator new once the replaced operator delete is inlined.
[[gnu::noinline]] void Free(void* p) {
  if (p == nullptr) return;
  frees.fetch_add(1, std::memory_order_relaxed);
  // The size has to be read before free(), while the block still belongs to the program.
  live_bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

namespace tessary::counting_allocator {

int64_t Allocations() { return allocations; }
int64_t Live() { return allocations - frees; }
std::size_t LiveBytes() { return live_bytes; }
std::size_t StartPeak() {
  const std::size_t live = live_bytes.load();
  peak_bytes = live;
  return live;
}
std::size_t PeakBytes() { return peak_bytes; }
void FailAllocation(int64_t k) {
  // Arming again replaces any earlier countdown and clears the fired flag; a negative k disarms,
  // as 0 does.
  fail_countdown = k > 0 ? k : 0;
  fired = false;
}
bool FailureFired() { return fired; }

}  // namespace tessary::counting_allocator

void* operator new(std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t al) {
  return AllocateOrThrow(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al) {
  return AllocateOrThrow(size, static_cast<std::size_t>(al));
}
void* operator new(std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(al));
}
void* operator new[](std::size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(al));
}

void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
