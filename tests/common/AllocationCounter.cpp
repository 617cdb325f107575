// The counting allocator behind AllocationCounter.h: glibc's malloc family replaced by functions
// that count and then hand on to glibc's own allocator, so every block still comes from (and goes
// back to) the one heap.
#include "AllocationCounter.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define TESSIVANE_COUNTING_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSIVANE_COUNTING_ALLOCATOR 0
#endif
#endif
#ifndef TESSIVANE_COUNTING_ALLOCATOR
#define TESSIVANE_COUNTING_ALLOCATOR 1
#endif

namespace {

// Decides who is charged for an allocation: Program frames make it ours, Runtime frames are passed
// over, and Library frames charge that library's own tally.
enum class Kind { Program, Runtime, Library };

struct Module {
  uintptr_t begin = 0, end = 0;
  uintptr_t bias = 0;  // load address: an address minus the bias is the file's offset
  Kind kind = Kind::Library;
  char name[160] = {};
  long count = 0, bytes = 0;
};

// The tables have fixed sizes so that recording an allocation needs no heap memory for its own
// storage.
constexpr int kMaxModules = 256;
constexpr int kStackDepth = 48;
// Past this number further allocations of ours still raise gOurs, but their stacks are not kept
// for the report.
constexpr int kKeptStacks = 30000;
// backtrace's first frames are Record and the replaced function that called it.
constexpr int kOwnFrames = 2;

// Written by the counted thread only; the flag is read by every thread.
std::atomic<bool> gActive{false};
pthread_t gThread;
// Makes Record return at once when it is re-entered from its own backtrace call, which would
// otherwise recurse and be counted.
bool gInside = false;  // the counter's own bookkeeping allocates (backtrace loads libgcc_s)
bool gAttribute = false;
long gCount = 0, gBytes = 0, gOurs = 0;
Module gModules[kMaxModules];
int gModuleCount = 0;
void* gStacks[kKeptStacks][kStackDepth];
int gStackDepths[kKeptStacks];
size_t gStackSizes[kKeptStacks];
int gKeptStacks = 0;

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Matches prefixes of the file name, so any version suffix is accepted: "/usr/lib/libm.so.6" gives
// "libm.so.6" and is Runtime, while "libmpg123.so.0" does not start with "libm.so" and is a
// Library.
Kind KindOf(const char* path, bool first) {
  if (first) return Kind::Program;
  const char* slash = std::strrchr(path, '/');
  const char* base = slash != nullptr ? slash + 1 : path;
  for (const char* runtime : {"libc.so", "libstdc++.so", "libgcc_s.so", "libm.so", "ld-linux",
                              "linux-vdso", "libpthread.so", "libdl.so"})
    if (StartsWith(base, runtime)) return Kind::Runtime;
  return Kind::Library;
}

// Callback of dl_iterate_phdr, called once for each loaded object; a non-zero return ends the
// walk, which happens when the table is full.
int AddModule(dl_phdr_info* info, size_t, void*) {
  if (gModuleCount >= kMaxModules) return 1;
  Module& module = gModules[gModuleCount];
  module = Module{};
  module.bias = info->dlpi_addr;
  // Starts at the highest address so that the minimum below works. An object without a loadable
  // segment keeps begin above end and is dropped, and its slot is reused by the next one.
  module.begin = UINTPTR_MAX;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    uintptr_t begin = info->dlpi_addr + header.p_vaddr;
    module.begin = std::min(module.begin, begin);
    module.end = std::max(module.end, begin + header.p_memsz);
  }
  if (module.begin >= module.end) return 0;
  bool first = gModuleCount == 0;  // the program itself comes first
  const char* path = info->dlpi_name != nullptr ? info->dlpi_name : "";
  module.kind = KindOf(path, first);
  const char* slash = std::strrchr(path, '/');
  std::snprintf(module.name, sizeof module.name, "%s",
                first ? "this program" : (slash != nullptr ? slash + 1 : path));
  ++gModuleCount;
  return 0;
}

int ModuleOf(const void* address) {
  auto at = reinterpret_cast<uintptr_t>(address);
  for (int i = 0; i < gModuleCount; ++i)
    if (at >= gModules[i].begin && at < gModules[i].end) return i;
  return -1;
}

// The module that asked for the allocation: the innermost frame outside the run time; -1 when
// the stack shows none.
int OwnerOf(void* const* frames, int depth) {
  // The first frames lie in this program because the replaced functions are linked into it;
  // without skipping them every allocation would count as ours. For SDL calling operator new,
  // frames 0 and 1 are Record and malloc, 2 is libstdc++ and is passed over, and 3 charges SDL.
  for (int i = kOwnFrames; i < depth; ++i) {
    int module = ModuleOf(frames[i]);
    if (module >= 0 && gModules[module].kind != Kind::Runtime) return module;
  }
  return -1;
}

// Runs before the real allocation, so a request that then fails is counted too. It must not be
// inlined, since kOwnFrames relies on it having a stack frame of its own.
[[maybe_unused]] __attribute__((noinline)) void Record(size_t size) {
  if (!gActive.load(std::memory_order_relaxed)) return;
  // The thread is compared first, so other threads never read gInside, which is not atomic.
  if (!pthread_equal(pthread_self(), gThread) || gInside) return;
  gInside = true;
  ++gCount;
  gBytes += static_cast<long>(size);
  if (gAttribute) {
    void* frames[kStackDepth];
    int depth = backtrace(frames, kStackDepth);
    int owner = OwnerOf(frames, depth);
    if (owner < 0 || gModules[owner].kind == Kind::Program) {
      ++gOurs;
      if (gKeptStacks < kKeptStacks) {
        // Copies the whole array, though entries from depth onward are unset; the depth stored
        // below keeps readers away from them.
        std::memcpy(gStacks[gKeptStacks], frames, sizeof frames);
        gStackSizes[gKeptStacks] = size;
        gStackDepths[gKeptStacks++] = depth;
      }
    } else {
      ++gModules[owner].count;
      gModules[owner].bytes += static_cast<long>(size);
    }
  }
  gInside = false;
}

}  // namespace

#if TESSIVANE_COUNTING_ALLOCATOR
extern "C" {
// glibc's own entry points to its allocator. Calling malloc from the replacement instead would
// recurse without end.
void* __libc_malloc(size_t size);
void __libc_free(void* block);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);

void* malloc(size_t size) {
  Record(size);
  return __libc_malloc(size);
}
void free(void* block) {
  __libc_free(block);
}
void* calloc(size_t count, size_t size) {
  Record(count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  // A size of zero asks glibc to free the block, so it is not counted. Any other size counts in
  // full, even if the block grows in place: going from 100 to 150 bytes adds 150.
  if (size != 0) Record(size);
  return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
  Record(size);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  Record(size);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) {
  // The alignment must be a power of two and at least a pointer's size: 24 & 23 is 16, so 24 is
  // refused, while 16 & 15 is 0. A refused call is not counted, and errors are returned rather
  // than set in errno.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  Record(size);
  void* made = __libc_memalign(alignment, size);
  if (made == nullptr && size != 0) return ENOMEM;
  *block = made;
  return 0;
}
void* valloc(size_t size) {
  Record(size);
  return __libc_valloc(size);
}
void* pvalloc(size_t size) {
  Record(size);
  return __libc_pvalloc(size);
}
}
#endif

bool AllocationCountingAvailable() {
  return TESSIVANE_COUNTING_ALLOCATOR != 0;
}

// All figures are global, so only one counter can be in use at a time: a second one resets the
// first one's figures, and destroying either stops the counting. Recording is switched off before
// the reset and on again as the last step, so the set-up itself is not counted.
AllocationCounter::AllocationCounter(Mode mode) {
  gActive = false;
  gAttribute = mode == kAttribute;
  gCount = gBytes = gOurs = 0;
  gKeptStacks = 0;
  gModuleCount = 0;
  if (gAttribute) {
    // The module table is a snapshot. Frames in a library loaded later match no module, so OwnerOf
    // passes over them to the next frame outward.
    dl_iterate_phdr(AddModule, nullptr);
    void* warm[4];
    backtrace(warm, 4);  // its first call loads the unwinder, which allocates
  }
  gThread = pthread_self();
  gActive = true;
}

AllocationCounter::~AllocationCounter() {
  Stop();
}

// The figures last until the next counter is made.
void AllocationCounter::Stop() {
  gActive = false;
}

long AllocationCounter::Count() const {
  return gCount;
}

long AllocationCounter::Bytes() const {
  return gBytes;
}

long AllocationCounter::Ours() const {
  return gOurs;
}

// Stop the count before calling this or OursReport: on the counted thread, the vectors and strings
// built here would be recorded as well.
std::vector<std::pair<std::string, std::pair<long, long>>> AllocationCounter::ByLibrary() const {
  std::vector<std::pair<std::string, std::pair<long, long>>> libraries;
  for (int i = 0; i < gModuleCount; ++i)
    if (gModules[i].kind == Kind::Library && gModules[i].count > 0)
      libraries.push_back({gModules[i].name, {gModules[i].count, gModules[i].bytes}});
  std::sort(libraries.begin(), libraries.end(),
            [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
  return libraries;
}

std::string AllocationCounter::OursReport() const {
  std::string report;
  char line[400];
  for (int s = 0; s < gKeptStacks; ++s) {
    report += "allocation " + std::to_string(s + 1) + " (" + std::to_string(gStackSizes[s]) +
              " bytes):\n";
    for (int i = kOwnFrames; i < gStackDepths[s]; ++i) {
      void* frame = gStacks[s][i];
      int module = ModuleOf(frame);
      Dl_info symbol = {};
      const char* name =
          dladdr(frame, &symbol) != 0 && symbol.dli_sname != nullptr ? symbol.dli_sname : "";
      if (module < 0)
        std::snprintf(line, sizeof line, "  %p %s\n", frame, name);
      else
        std::snprintf(line, sizeof line, "  %s +0x%lx %s\n", gModules[module].name,
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frame) -
                                                 gModules[module].bias - 1),
                      name);
      report += line;
    }
  }
  return report;
}
