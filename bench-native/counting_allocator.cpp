// The replacement global operator new and delete behind counting_allocator.h.
#include "bench-native/counting_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif

namespace lettrimo::bench {
namespace {

// Constant-initialised, as is the count, so both are ready even when another file's static
// initialiser allocates before main.
std::atomic<std::size_t> g_from{0};
std::atomic<std::uint64_t> g_count{0};

// Runs inside operator new, so it must not allocate itself. Relaxed order is enough because the
// total publishes no other data. The bound is inclusive: with 1024 set, a request for 1023 bytes
// is skipped and one for 1024 counts.
void Count(std::size_t size) noexcept {
  if (size >= g_from.load(std::memory_order_relaxed))
    g_count.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Leaves the total as it is; a caller measuring a stretch of code subtracts an earlier reading.
void CountAllocationsFrom(std::size_t bytes) noexcept {
  g_from.store(bytes, std::memory_order_relaxed);
}

std::uint64_t CountedAllocations() noexcept { return g_count.load(std::memory_order_relaxed); }

}  // namespace lettrimo::bench

namespace {

void* CountedAlloc(std::size_t size) {
  // Counted before malloc is tried, so a request that then fails is in the total too.
  lettrimo::bench::Count(size);
  // malloc(0) may return null, which would look like exhaustion here, while operator new must give
  // a non-null pointer even for zero bytes.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

// The C runtime of Windows has no aligned_alloc; its aligned blocks go back
// through _aligned_free.
void* CountedAlignedAlloc(std::size_t size, std::align_val_t align) {
  // Counts the size asked for, not the rounded one below.
  lettrimo::bench::Count(size);
  // With a = 64, the rounding below turns 100 bytes into 163 / 64 * 64 = 128, and 0 bytes into 0 +
  // 64 = 64.
  const auto a = static_cast<std::size_t>(align);
#ifdef _WIN32
  if (void* p = ::_aligned_malloc(size == 0 ? 1 : size, a)) return p;
#else
  // aligned_alloc wants a multiple of the alignment.
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a + (size == 0 ? a : 0))) return p;
#endif
  throw std::bad_alloc();
}

void AlignedFree(void* p) noexcept {
#ifdef _WIN32
  ::_aligned_free(p);
#else
  std::free(p);
#endif
}

// Turns the bad_alloc of the throwing helpers into null; an exception leaving a noexcept operator
// new would end the program.
template <typename Alloc>
void* NoThrow(Alloc alloc) noexcept {
  try {
    return alloc();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t n) { return CountedAlloc(n); }
void* operator new[](std::size_t n) { return CountedAlloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return NoThrow([n] { return CountedAlloc(n); });
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return NoThrow([n] { return CountedAlloc(n); });
}
void* operator new(std::size_t n, std::align_val_t a) { return CountedAlignedAlloc(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return CountedAlignedAlloc(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NoThrow([n, a] { return CountedAlignedAlloc(n, a); });
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return NoThrow([n, a] { return CountedAlignedAlloc(n, a); });
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The size is not needed: free finds the block's extent from the pointer.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms run when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Aligned forms must pair with CountedAlignedAlloc, since on Windows free cannot take an
// _aligned_malloc block.
void operator delete(void* p, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { AlignedFree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { AlignedFree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  AlignedFree(p);
}
