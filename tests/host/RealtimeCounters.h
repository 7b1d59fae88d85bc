#pragma once

#include <cstddef>

// Counts what the calling thread does between beginCounting() and endCounting(): heap
// allocations through any allocator entry (malloc, operator new, aligned allocation), including
// those made inside a loaded plug-in module, and mutex locks where the build can see them.
namespace realtime
{
struct Counts
{
    std::size_t allocations = 0;
    std::size_t locks = 0;
};

void beginCounting();
Counts endCounting();

// Sanitizer runtimes own pthread_mutex_lock, so their builds count allocations only.
bool countsLocks();
} // namespace realtime
