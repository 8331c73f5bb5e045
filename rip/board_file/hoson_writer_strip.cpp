// Strip writing: drop-map rows packed into row cycles, by several threads for
// tall strips, and written with one call at the strip's place in the file.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/concurrency/fork_join.h"
#include "core/concurrency/thread_pool.h"
#include "core/foundation/string_util.h"
#include "platform/fs/durable_flush.h"
#include "rip/board_file/hoson_writer.h"

namespace dtf {
namespace {

constexpr std::uint32_t kMaxWriterThreads = 32;
constexpr std::uint32_t kDefaultWriterThreadCap = 12;
// Threads pay off only for tall, large strips; below these, thread start-up
// costs more than the packing it would share.
constexpr std::uint64_t kParallelMinRows = 512;
constexpr std::uint64_t kParallelMinBytes = 16777216;  // 16 MiB of row cycles
constexpr std::uint64_t kRowsPerThread = 128;
// A strip reaches the file in pieces of this size, each handed to the
// device's writeback as soon as it is written.
constexpr std::uint64_t kWritebackPieceBytes = 16777216;

enum class ParallelMode { off, automatic, forced };

ParallelMode parallel_mode_from_env() {
  const char* raw = std::getenv("KELMORIN_PARALLEL_WRITER_ROWS");
  const std::string value = lower_ascii(raw ? raw : "");
  if (value == "0" || value == "no" || value == "off" || value == "false" || value == "disable") return ParallelMode::off;
  if (value == "1" || value == "on" || value == "yes" || value == "true" || value == "force") return ParallelMode::forced;
  return ParallelMode::automatic;
}

std::uint64_t writer_thread_budget() {
  if (const char* raw = std::getenv("KELMORIN_WRITER_THREADS"); raw != nullptr && *raw != '\0') {
    char* end = nullptr;
    const unsigned long requested = std::strtoul(raw, &end, 10);
    if (end != raw && requested != 0) return std::min<std::uint64_t>(requested, kMaxWriterThreads);
  }
  std::uint64_t threads = std::thread::hardware_concurrency();
  if (threads < 3) threads = 2;
  return std::min<std::uint64_t>(threads, kDefaultWriterThreadCap);
}

// How one slot of a row cycle is produced. Planned once per strip so that
// the row loop does no lookups: a slot is packed from a drop map, copied
// from an earlier slot fed by the same drop map, or left zero.
struct SlotSource {
  enum Kind : std::uint8_t { zero, pack, copy } kind = zero;
  std::uint32_t index = 0;  // drop map for pack, earlier slot for copy
};

struct PackJob {
  std::span<const DropMap> drop_maps;
  std::vector<SlotSource> slots;
  std::uint32_t width = 0;
  std::uint32_t strip_rows = 0;
  std::uint32_t stride = 0;
  std::uint32_t cycle_len = 0;
  std::uint8_t* buffer = nullptr;
  bool timed = false;
};

// Packs buffer rows [first, last): buffer row k holds strip row d - 1 - k,
// so the buffer is already in the file's bottom-up order.
std::uint64_t pack_rows(const PackJob& job, std::uint64_t first, std::uint64_t last) {
  using Clock = std::chrono::steady_clock;
  std::uint64_t pack_ns = 0;
  for (std::uint64_t k = first; k < last; ++k) {
    const auto local_row = static_cast<std::uint32_t>(job.strip_rows - 1 - k);
    std::uint8_t* cycle = job.buffer + k * job.cycle_len;
    for (std::size_t s = 0; s < job.slots.size(); ++s) {
      std::uint8_t* out = cycle + s * job.stride;
      const SlotSource& source = job.slots[s];
      switch (source.kind) {
        case SlotSource::zero:
          std::memset(out, 0, job.stride);
          break;
        case SlotSource::copy:
          std::memcpy(out, cycle + std::size_t{source.index} * job.stride, job.stride);
          break;
        case SlotSource::pack: {
          const std::uint8_t* levels = job.drop_maps[source.index].row(local_row);
          if (job.timed) {
            const auto start = Clock::now();
            pack_drop_row(levels, job.width, out, job.stride);
            pack_ns += static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
          } else {
            pack_drop_row(levels, job.width, out, job.stride);
          }
          break;
        }
      }
    }
  }
  return pack_ns;
}

}  // namespace

// The strip goes to the device while the next strips are computed, so the
// flush that publishes the file waits for the last strip alone instead of
// the whole file.
void HosonWriter::start_strip_writeback(std::uint64_t offset, std::uint64_t bytes) {
  errno = 0;
  if (std::fflush(file_) != 0) {
    HosonWriterIoFailure failure = io_failure("flush", "strip row cycles");
    failure.error_number = errno;
    failure.ferror_value = std::ferror(file_);
    failure.file_offset = static_cast<std::int64_t>(offset);
    failure.requested_bytes = bytes;
    throw_hoson_writer_io_failure(failure);
  }
  platform::start_writeback(fileno(file_), offset, bytes);
}

// The packed strip in the file at `offset`, in pieces that each start their
// way to the device as soon as they are written.
void HosonWriter::write_staged_strip(std::uint64_t offset, std::uint64_t bytes, std::uint32_t rows) {
  // The buffer goes as soon as its bytes are in the file, well before the
  // next strip's screening reaches its peak.
  struct Release {
    std::unique_ptr<std::uint8_t[]>& staging;
    ~Release() { staging.reset(); }
  } release{staging_};
  const auto write_start = std::chrono::steady_clock::now();
  if (write_order_ == HosonStreamWriteOrder::random_access) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) {
      throw std::runtime_error("HosonWriter::write_dropmaps_strip: cannot seek to random-access strip position");
    }
  }
  for (std::uint64_t done = 0; done < bytes;) {
    const std::uint64_t piece = std::min(bytes - done, kWritebackPieceBytes);
    hoson_writer_write_exact(file_, staging_.get() + done, piece, "strip row cycles", target_path_, temp_path_,
                             file_write_);
    start_strip_writeback(offset + done, piece);
    done += piece;
  }
  if (profile_enabled_.load(std::memory_order_relaxed)) {
    const auto write_ns = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - write_start).count());
    std::lock_guard lock(stats_mutex_);
    if (profile_enabled_.load(std::memory_order_relaxed)) {
      stats_.file_write_ns += write_ns;
      stats_.rows_written += rows;
      stats_.bytes_written += bytes;
    }
  }
}

void HosonWriter::finish_pending_strip_write() {
  if (!pending_write_.valid()) return;
  std::future<void> pending = std::move(pending_write_);
  pending.get();
}

std::uint32_t hoson_writer_strip_worker_count(std::uint64_t rows, std::uint64_t cycle_len) {
  if (rows <= 1 || cycle_len == 0) return 1;
  const ParallelMode mode = parallel_mode_from_env();
  if (mode == ParallelMode::off) return 1;
  std::uint64_t threads = writer_thread_budget();
  if (mode == ParallelMode::automatic) {
    if (rows < kParallelMinRows || rows * cycle_len < kParallelMinBytes) return 1;
    threads = std::min(threads, rows / kRowsPerThread);
  }
  const std::uint64_t workers = std::min(rows, threads);
  return workers < 2 ? 1 : static_cast<std::uint32_t>(workers);
}

void HosonWriter::write_dropmaps_strip(std::span<const DropMap> drop_maps, std::uint32_t first_row) {
  if (!stream_open_ || file_ == nullptr) {
    throw std::runtime_error("HosonWriter::write_dropmaps_strip: stream is not open");
  }
  // From here on any failure ends the stream: a strip that was refused or
  // half-written leaves the file with a gap nobody could fill correctly.
  try {
    if (drop_maps.size() < 4 || drop_maps[0].empty()) {
      throw std::invalid_argument("HosonWriter::write_dropmaps_strip: need at least 4 non-empty dropmaps (CMYK)");
    }
    const DropMap& first = drop_maps[0];
    if (first.width != params_.width) throw std::runtime_error("HosonWriter::write_dropmaps_strip: width mismatch");
    if (first.height == 0) return;
    const std::uint32_t rows = first.height;
    if (first_row >= params_.height || params_.height - first_row < rows) {
      throw std::runtime_error("HosonWriter::write_dropmaps_strip: strip is out of device bounds");
    }
    const std::uint64_t plane_bytes = std::uint64_t{first.width} * rows;
    for (const DropMap& map : drop_maps) {
      // A map whose pixel data is shorter than its size would be read past
      // its end; it counts as inconsistent like a map of another size.
      if (!map.empty() && (map.width != first.width || map.height != rows || map.data.size() < plane_bytes)) {
        throw std::runtime_error("HosonWriter::write_dropmaps_strip: inconsistent strip dropmap sizes");
      }
    }
    const std::uint64_t last_row = std::uint64_t{first_row} + rows - 1;
    if (write_order_ == HosonStreamWriteOrder::random_access) {
      for (std::uint64_t r = first_row; r <= last_row; ++r) {
        if (row_marks_[r] != 0) {
          throw std::runtime_error("HosonWriter::write_dropmaps_strip: random-access strips must not overlap");
        }
      }
    } else if (static_cast<std::int64_t>(last_row) != next_expected_row_) {
      throw std::runtime_error(
          "HosonWriter::write_dropmaps_strip: strips must be written in descending image-row order");
    }

    // Slot plan. With an explicit slot map drop map s feeds slot s; with ink
    // order the slot's assignment picks the drop map. Empty maps feed nothing.
    const std::vector<OutputChannelAssignment> map = normalize_output_channel_map(device_, channel_map);
    PackJob job;
    job.drop_maps = drop_maps;
    job.width = params_.width;
    job.strip_rows = rows;
    job.stride = params_.stride;
    job.cycle_len = params_.cycle_len;
    job.slots.resize(params_.slots);
    std::vector<std::int64_t> first_slot_of_map(drop_maps.size(), -1);
    for (std::uint32_t s = 0; s < params_.slots && s < map.size(); ++s) {
      std::int64_t index = -1;
      if (explicit_slot_map) {
        if (map[s] != OutputChannelAssignment::Off && s < drop_maps.size()) index = s;
      } else {
        index = resolve_dropmap_index(map[s], drop_maps);
      }
      if (index < 0 || drop_maps[static_cast<std::size_t>(index)].empty()) continue;
      std::int64_t& owner = first_slot_of_map[static_cast<std::size_t>(index)];
      if (owner < 0) {
        owner = s;
        job.slots[s] = {SlotSource::pack, static_cast<std::uint32_t>(index)};
      } else {
        job.slots[s] = {SlotSource::copy, static_cast<std::uint32_t>(owner)};
      }
    }

    // One strip's row cycles at a time: the previous strip is in the file
    // (and its buffer gone) before this one is packed.
    finish_pending_strip_write();
    const std::uint64_t buffer_bytes = std::uint64_t{rows} * params_.cycle_len;
    staging_ = std::make_unique_for_overwrite<std::uint8_t[]>(buffer_bytes);
    job.buffer = staging_.get();
    const bool profiling = profile_enabled_.load(std::memory_order_relaxed);
    job.timed = profiling;

    const std::uint32_t workers = hoson_writer_strip_worker_count(rows, params_.cycle_len);
    std::vector<std::uint64_t> worker_ns(workers, 0);
    fork_join(workers, workers, [&](std::size_t w) {
      worker_ns[w] = pack_rows(job, std::uint64_t{w} * rows / workers, (std::uint64_t{w} + 1) * rows / workers);
    });
    std::uint64_t pack_ns = 0;
    for (std::uint64_t ns : worker_ns) pack_ns += ns;
    if (profiling) {
      std::lock_guard lock(stats_mutex_);
      if (profile_enabled_.load(std::memory_order_relaxed)) stats_.pack_ns += pack_ns;
    }

    const std::uint64_t offset =
        header_size_ + (std::uint64_t{params_.height} - first_row - rows) * params_.cycle_len;
    if (background_strip_writes_ && background_strip_writes_()) {
      if (!file_thread_) file_thread_ = std::make_unique<ThreadPool>(1, ThreadPoolWorkerPriority::background);
      pending_write_ = file_thread_->submit([this, offset, buffer_bytes, rows] {
        write_staged_strip(offset, buffer_bytes, rows);
      });
    } else {
      write_staged_strip(offset, buffer_bytes, rows);
    }

    if (write_order_ == HosonStreamWriteOrder::random_access) {
      std::memset(row_marks_.data() + first_row, 1, rows);
    } else {
      next_expected_row_ -= rows;
    }
    rows_written_ += rows;
  } catch (...) {
    abort_stream_write();
    throw;
  }
}

}  // namespace dtf
