// The largest single allocation stb_image may make, for the calling thread: grey_image.cpp
// sets it from the picture it is about to decode, stb_image_impl.cpp refuses anything above.
#pragma once

#include <cstddef>

namespace parivex {

std::size_t StbAllocationLimit();

// Sets the calling thread's limit for as long as it lives.
class StbAllocationScope {
 public:
  explicit StbAllocationScope(std::size_t limit);
  ~StbAllocationScope();
  StbAllocationScope(const StbAllocationScope&) = delete;
  StbAllocationScope& operator=(const StbAllocationScope&) = delete;

 private:
  std::size_t previous_;
};

}  // namespace parivex
