#include "compare/parallel_jobs.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void RunParallelJobs(size_t count, size_t threads, const std::function<void(size_t)>& job)
{
    std::atomic<size_t> next {0};
    const auto work = [&] {
        for (size_t index = next.fetch_add(1, std::memory_order_relaxed); index < count;
             index = next.fetch_add(1, std::memory_order_relaxed))
            job(index);
    };
    // Joined when the vector goes, which is after the calling thread's share is done: the joins make
    // every job's result visible to the caller.
    std::vector<std::jthread> helpers;
    const size_t wanted = std::min(threads, count);
    for (size_t started = 1; started < wanted; ++started) {
        try {
            helpers.emplace_back(work);
        } catch (...) { // no thread or no memory for one: fewer threads share the jobs
            break;
        }
    }
    work();
}
