#pragma once

#include <cstddef>
#include <functional>

// Runs job(0) .. job(count - 1) on up to `threads` threads at once, the calling thread among them:
// each thread takes the lowest index not yet taken until none is left. Returns once every job has
// run. The jobs must be independent of one another and must not throw; each puts its result where
// its index says, so the caller reads the results in order afterwards. When no further thread can be
// started, the threads already running (at least the calling one) run every job.
void RunParallelJobs(size_t count, size_t threads, const std::function<void(size_t)>& job);
