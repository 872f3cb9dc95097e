// Counts calls of the global operator new while CountingAllocations is set.
// An executable that links support/counting_new.cpp has every plain form of
// new and delete replaced (so that none is paired with another library's,
// a sanitizer's, counterpart); link it only into an executable of its own.
#pragma once

#include <atomic>

extern std::atomic<bool> CountingAllocations;
extern std::atomic<long> AllocationCount;
