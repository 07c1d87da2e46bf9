// throwaway timing marks (not committed)
#pragma once
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
namespace probe {
struct Mark { const char* name; long long ns; int tid; };
inline Mark marks[8192];
inline std::atomic<int> count{0};
inline long long now() { timespec t; clock_gettime(CLOCK_MONOTONIC, &t); return t.tv_sec * 1000000000LL + t.tv_nsec; }
// The atomic increment gives each call its own slot, so threads need no lock. Once the array is
// full marks are dropped, but count keeps growing, hence the clamp in dump.
inline void mark(const char* name) { int i = count++; if (i < 8192) marks[i] = {name, now(), static_cast<int>(gettid())}; }
inline void dump() {
  const char* t0s = getenv("NUVRA_PROBE");
  if (t0s == nullptr) return;
  // The start time, in nanoseconds of the clock now() reads; a mark 2500000 ns later prints as
  // 2.500.
  long long t0 = atoll(t0s);
  int n = count.load(); if (n > 8192) n = 8192;
  for (int i = 0; i < n; ++i) fprintf(stderr, "PROBE %8.3f %d %s\n", (marks[i].ns - t0) / 1e6, marks[i].tid, marks[i].name);
}
}
