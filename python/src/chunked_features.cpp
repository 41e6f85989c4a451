/*
 * Cuts the features into contiguous chunks that worker threads claim from one atomic counter, each
 * chunk filling results of its own. The calling thread polls keep_going until the last worker has
 * counted itself out, then joins the threads. Only after that are the chunks read: a worker's
 * exception goes first, then a cancellation, then the results are appended in input order.
 */
#include "chunked_features.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tessary::python {
namespace {

// Chunks a worker: enough for uneven features to even out.
constexpr std::size_t kChunksPerWorker = 8;
constexpr std::chrono::milliseconds kPollInterval{10};

struct Chunk {
  std::span<const FeatureOutlines> features;
  FeatureResults results;
  std::exception_ptr error;
};

}  // namespace

CoverReport CoverInChunks(std::span<const FeatureOutlines> features, int workers,
                          const ChunkCover& cover, const std::function<bool()>& keep_going,
                          FeatureResults& results) {
  const std::size_t count = std::min(features.size(), workers * kChunksPerWorker);
  std::vector<Chunk> chunks;
  chunks.reserve(count);
  for (std::size_t c = 0; c < count; ++c) {
    // Neighbours share a rounded bound, so no feature is lost or doubled. 20 features for 2
    // workers make 16 chunks, and chunk 3 runs from 60 / 16 = 3 to 80 / 16 = 5.
    const std::size_t begin = features.size() * c / count;
    const std::size_t end = features.size() * (c + 1) / count;
    chunks.push_back({features.subspan(begin, end - begin), results.Empty(), nullptr});
  }
  std::atomic<std::size_t> next_chunk{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  int running = workers;
  const CoverProgress progress = [&stop](double) { return !stop.load(); };
  auto work = [&] {
    for (std::size_t c = next_chunk++; c < count && !stop.load(); c = next_chunk++) {
      try {
        cover(chunks[c].features, progress, chunks[c].results);
      } catch (...) {
        chunks[c].error = std::current_exception();
        stop = true;
      }
    }
    // Counting down under the mutex keeps the notification from slipping in between the caller's
    // test of running and its wait.
    const std::lock_guard lock(mutex);
    if (--running == 0) finished.notify_one();
  };
  std::vector<std::jthread> threads;
  try {
    for (int w = 0; w < workers; ++w) threads.emplace_back(work);
  } catch (...) {
    // A thread that cannot start: those that did stop, and the error goes on.
    stop = true;
    {
      const std::lock_guard lock(mutex);
      running -= workers - static_cast<int>(threads.size());
    }
    threads.clear();
    throw;
  }
  {
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, kPollInterval, [&] { return running == 0; })) {
      // Released while keep_going runs, so that workers can count themselves out meanwhile.
      lock.unlock();
      if (!keep_going()) stop = true;
      lock.lock();
    }
  }
  threads.clear();
  for (const Chunk& chunk : chunks) {
    if (chunk.error) std::rethrow_exception(chunk.error);
  }
  if (stop.load()) return {CoverStatus::kCancelled, 0};
  for (const Chunk& chunk : chunks) results.Append(chunk.results);
  return {};
}

}  // namespace tessary::python
