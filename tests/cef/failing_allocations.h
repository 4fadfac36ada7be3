// Memory running out, on demand, for the tests of what the runtime does
// then: while a FailingAllocations lives, allocations of its thread of at
// least its size throw std::bad_alloc, as they do in a 32-bit program whose
// address space is full. Other threads allocate as usual. The test program
// that links failing_allocations.cpp has its operator new replaced.
#pragma once

#include <cstddef>

namespace testutil {

class FailingAllocations {
 public:
  explicit FailingAllocations(size_t from);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace testutil
