// Counts the heap allocations a thread makes while a counter lives. The test program that uses it
// links AllocationCounter.cpp, which replaces malloc, calloc, realloc and the aligned
// allocations for the whole process (operator new and every C library allocate through them),
// so nothing escapes the count, whichever library asks.
//
//   AllocationCounter counter(AllocationCounter::kAttribute);
//   RunFrames(120);
//   EXPECT_EQ(counter.Ours(), 0) << counter.OursReport();
//
// Only allocations made on the thread that made the counter are counted: other threads (a
// software rasteriser's, the sound mixer's) work on their own time.
//
// Attribution: each counted allocation's call stack is walked from the innermost frame outward,
// past the C and C++ run-time libraries (libc, libstdc++, libgcc_s, libm, the loader); the first
// frame in another loaded object decides. In this program (the test, the game and everything it
// links statically) it is "ours"; in a shared library (the OpenGL driver, SDL) it is that
// library's, even where the library called back into the C++ run time. A stack with no such frame
// counts as ours, so an allocation is never excused without evidence.
#pragma once

#include <string>
#include <utility>
#include <vector>

// False where the counting allocator cannot be installed (under the address sanitizer, which
// keeps its own): a test then skips.
bool AllocationCountingAvailable();

class AllocationCounter {
 public:
  enum Mode { kCountOnly, kAttribute };

  explicit AllocationCounter(Mode mode = kCountOnly);
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // Ends the count; the figures below stay as they are.
  void Stop();

  long Count() const;  // every allocation
  long Bytes() const;  // bytes asked for by them
  // kAttribute only: the allocations of this program, and those of each shared library by its
  // file name (allocations and bytes), largest first.
  long Ours() const;
  std::vector<std::pair<std::string, std::pair<long, long>>> ByLibrary() const;
  // The call stacks of the first few allocations of ours, as module and offset, one frame a line
  // (addr2line -Cfe <module> <offset> names them).
  std::string OursReport() const;
};
