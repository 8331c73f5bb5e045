#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

namespace dtf {

// What was being allocated when memory ran out. Only static texts, so a copy
// can never fail while an out-of-memory condition is being reported.
struct RipAllocationContext {
  const char* stage = nullptr;
  const char* buffer = nullptr;
  std::uint64_t sheet_number = 0;
  std::uint64_t sheet_count = 0;  // 0: the sheet fields are not set
  std::uint32_t source_width_px = 0;
  std::uint32_t source_height_px = 0;
  std::uint32_t canvas_width_px = 0;
  std::uint32_t canvas_height_px = 0;
  std::uint32_t device_width_px = 0;
  std::uint32_t device_height_px = 0;
  std::uint64_t requested_buffer_bytes = 0;
};

// An out-of-memory condition that knows which buffer failed. Still a
// std::bad_alloc, so handlers that only know that keep working.
class RipAllocationFailure : public std::bad_alloc {
 public:
  explicit RipAllocationFailure(const RipAllocationContext& context) : context_(context) {}

  // The innermost layer decides which buffer failed and its size; the
  // outermost layer that knows the sheet and canvas decides those.
  void add_outer_context(const RipAllocationContext& outer);
  const RipAllocationContext& context() const { return context_; }

 private:
  RipAllocationContext context_;
};

// Runs an allocation step and translates its memory failures.
template <typename Step>
auto observe_rip_allocation(const RipAllocationContext& context, Step&& step) -> decltype(step()) {
  try {
    return step();
  } catch (RipAllocationFailure& failure) {
    failure.add_outer_context(context);
    throw;
  } catch (const std::bad_array_new_length&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw RipAllocationFailure(context);
  }
}

// Allocator whose fresh storage comes zeroed from calloc (so the kernel's
// zero pages are used for large maps) and whose elements are not
// value-initialised again afterwards.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    void* p = std::calloc(n == 0 ? 1 : n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;  // default-init: storage is already zero
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }
  template <typename U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept { return true; }
};

using DropBytes = std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>>;

// The screened raster of one channel at device resolution: one byte per
// pixel holding the drop level (0 none, 1 small, 2 medium, 3 large),
// row-major from the top. "Empty" means `data` holds no bytes.
struct DropMap {
  static constexpr std::uint64_t kMaxBytes = 2147483648ull;  // 2 GiB

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  DropBytes data;

  bool empty() const { return data.empty(); }
  std::uint8_t* row(std::uint32_t y) { return data.data() + static_cast<std::size_t>(y) * width; }
  const std::uint8_t* row(std::uint32_t y) const { return data.data() + static_cast<std::size_t>(y) * width; }

  // Gives the map width x height zero bytes. Throws std::length_error above
  // 2 GiB and RipAllocationFailure ("device_drop_plane") when memory runs
  // out, leaving the data empty.
  void allocate();
};

}  // namespace dtf
