// The test program's operator new, which fails big allocations of one
// thread while a FailingAllocations lives.
#include "failing_allocations.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> g_from{0};  // 0: nothing fails
std::atomic<DWORD> g_thread{0};

}  // namespace

void* operator new(std::size_t n) {
  const size_t from = g_from.load(std::memory_order_relaxed);
  if (from && n >= from && GetCurrentThreadId() == g_thread.load()) throw std::bad_alloc();
  for (;;) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

namespace testutil {

FailingAllocations::FailingAllocations(size_t from) {
  g_thread = GetCurrentThreadId();
  g_from = from;
}

FailingAllocations::~FailingAllocations() {
  g_from = 0;
  g_thread = 0;
}

}  // namespace testutil
