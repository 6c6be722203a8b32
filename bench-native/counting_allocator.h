// Counts heap allocations: a program that links counting_allocator.cpp has
// every global operator new of its C++ code (the builder, the handlers, the
// runtime) pass through the counter. Allocations the system makes on its own
// heaps (an edit control's buffer) are not seen.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lettrimo::bench {

// From now on, allocations of at least `bytes` count; 0, the setting at
// start, counts every one.
void CountAllocationsFrom(std::size_t bytes) noexcept;

// Allocations counted since the program started.
std::uint64_t CountedAllocations() noexcept;

}  // namespace lettrimo::bench
