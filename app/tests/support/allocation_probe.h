#pragma once
// The largest single allocation through operator new that the current thread
// makes while a probe lives: shows that a check came before an allocation.
#include <cstddef>

namespace test_support {

class AllocationProbe {
 public:
  AllocationProbe();
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;
  size_t largest() const { return largest_; }

 private:
  size_t largest_ = 0;
  size_t* outer_ = nullptr;
};

}  // namespace test_support
