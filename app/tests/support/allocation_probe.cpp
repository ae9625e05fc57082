/*
 * Replaces the test program's global operator new and delete so that each allocation passes
 * through allocate, which records the largest size requested on this thread while an
 * AllocationProbe lives. Probes nest: each saves the thread's previous target and restores it on
 * destruction.
 */
#include "support/allocation_probe.h"

#include <cstdlib>
#include <new>

namespace {
thread_local size_t* probe = nullptr;

void* allocate(size_t size) {
  if (probe && size > *probe) *probe = size;
  // A zero-byte request asks malloc for one byte, so new never returns a null pointer for size 0.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace test_support {
AllocationProbe::AllocationProbe() : outer_(probe) { probe = &largest_; }
AllocationProbe::~AllocationProbe() { probe = outer_; }
}  // namespace test_support

// The test program's global allocation functions (replacing the library's).
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
