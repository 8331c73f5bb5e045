#pragma once

// Writes screened drop maps into the print file of the controller board
// (print_file_format.h). Every byte goes into a temporary file next to the
// target; the finished file is flushed, synced, read back and checked, and
// only then put in place of the target by one atomic rename. A failed or
// abandoned write leaves the target as it was and no temporary file behind.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "rip/board_file/hoson_writer_io.h"
#include "rip/board_file/print_file_format.h"
#include "rip/board_file/writer_profile.h"
#include "rip/common/drop_map.h"
#include "settings/job/output_channels.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf {

class ImageBuffer;
class ThreadPool;

enum class HosonStreamWriteOrder : std::uint32_t {
  descending_rows = 0,  // strips arrive bottom-up; the file grows sequentially
  random_access = 1,    // strips arrive in any order, must not overlap
};

struct HosonWriterProfileStats {
  std::uint64_t rows_written = 0;
  std::uint64_t bytes_written = 0;
  std::uint64_t pack_ns = 0;  // summed over all packing threads
  std::uint64_t file_write_ns = 0;
};

// Row-packing threads for a strip of `rows` row cycles of `cycle_len` bytes,
// as KELMORIN_PARALLEL_WRITER_ROWS and KELMORIN_WRITER_THREADS tune it.
std::uint32_t hoson_writer_strip_worker_count(std::uint64_t rows, std::uint64_t cycle_len);

class HosonWriter {
 public:
  struct PrtParams {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    std::uint32_t cycle_len = 0;
    std::uint32_t slots = 0;
  };

  HosonWriter();
  ~HosonWriter();
  HosonWriter(const HosonWriter&) = delete;
  HosonWriter& operator=(const HosonWriter&) = delete;

  // Keep device, print mode and channel map consistent with each other.
  void set_device(const DeviceSpec& device);
  void set_mode(const PrintMode& mode);
  const DeviceSpec& device() const { return device_; }
  const PrintMode& mode() const { return mode_; }

  // Set by the owner directly. With `explicit_slot_map` the map was supplied
  // by the caller and drop maps come in physical-slot order; without it the
  // map is the device's default and drop maps come in ink order (C M Y K W
  // ...), fed to slots by resolve_dropmap_index.
  std::vector<std::vector<float>> channel_curves;  // used by the image-buffer write only
  std::vector<OutputChannelAssignment> channel_map;
  bool explicit_slot_map = false;

  // Physical slots per row cycle for the current device and channel map.
  std::uint64_t physical_slot_count() const;

  // Device raster size and layout for a source image at `source_dpi`.
  PrtParams calc_params(std::uint32_t source_width, std::uint32_t source_height, float source_dpi) const;

  // A whole sheet in one go: one stream with a single strip.
  void write_dropmaps(std::span<const DropMap> drop_maps, const std::string& target_path);

  void begin_stream_write(const std::string& target_path, std::uint32_t width, std::uint32_t height,
                          HosonStreamWriteOrder order = HosonStreamWriteOrder::descending_rows);
  // One strip of image rows first_row .. first_row + height - 1; any refusal
  // after the stream check abandons the stream.
  void write_dropmaps_strip(std::span<const DropMap> drop_maps, std::uint32_t first_row);
  void end_stream_write();
  void abort_stream_write();
  bool stream_open() const { return stream_open_; }

  // When set and answering true as a strip is handed over, the strip's
  // bytes go to the file on a thread of the writer's own while the caller
  // computes the next strip; a failed write then ends the stream at the next
  // strip or at end_stream_write, before anything is published. The packed
  // strip is all that is held meanwhile, and only until it is written.
  // Empty: strips are in the file when write_dropmaps_strip returns.
  void set_background_strip_writes(std::function<bool()> allowed) { background_strip_writes_ = std::move(allowed); }

  // Screens the C, M, Y, K and W channels of an 8-bit image buffer at
  // `source_dpi` to the print mode's resolution and writes the whole file.
  void write(const ImageBuffer& buffer, const std::string& target_path, float source_dpi);

  void set_profile_enabled(bool enabled) { profile_enabled_.store(enabled, std::memory_order_relaxed); }
  void reset_profile_stats();
  HosonWriterProfileStats profile_stats() const;

  // Re-reads a written file and compares it with the parameters; throws
  // std::runtime_error naming the first mismatch.
  static void validate_print_file(const std::string& path, const PrtParams& params, const std::string& context);

  // Replaces the write call behind header and strip writes (tests use it to
  // simulate a volume that fills up); an empty function restores fwrite.
  void set_file_write_function(HosonWriterFileWrite write) { file_write_ = std::move(write); }

 private:
  struct Layout {
    WriterProfile profile;
    std::uint32_t stride = 0;
    std::uint32_t cycle_len = 0;
  };
  Layout resolve_layout(std::uint32_t width) const;
  void write_header(const Layout& layout);
  void reset_stream_state();
  HosonWriterIoFailure io_failure(const char* operation, const char* stage) const;
  void start_strip_writeback(std::uint64_t offset, std::uint64_t bytes);
  void write_staged_strip(std::uint64_t offset, std::uint64_t bytes, std::uint32_t rows);
  void finish_pending_strip_write();

  DeviceSpec device_{};
  PrintMode mode_;
  std::FILE* file_ = nullptr;
  PrtParams params_;
  std::int64_t next_expected_row_ = -1;
  HosonStreamWriteOrder write_order_ = HosonStreamWriteOrder::descending_rows;
  std::uint32_t header_size_ = 0;
  std::uint64_t rows_written_ = 0;
  std::vector<std::uint8_t> row_marks_;
  bool stream_open_ = false;
  std::string target_path_;
  std::string temp_path_;
  // Atomic so that profiling can be switched while a strip is being written.
  std::atomic<bool> profile_enabled_{false};
  HosonWriterProfileStats stats_;
  mutable std::mutex stats_mutex_;  // guards stats_: read and reset while strips are written
  HosonWriterFileWrite file_write_;
  std::function<bool()> background_strip_writes_;
  std::unique_ptr<std::uint8_t[]> staging_;  // one strip's row cycles until they are written
  std::unique_ptr<ThreadPool> file_thread_;
  std::future<void> pending_write_;  // the strip being written on file_thread_
};

}  // namespace dtf
