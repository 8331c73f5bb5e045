#include "rip/board_file/hoson_writer.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "core/concurrency/thread_pool.h"
#include "core/foundation/logger.h"
#include "platform/files/file_ops.h"
#include "platform/fs/durable_flush.h"
#include "rip/board_file/print_file_inspector.h"

namespace dtf {
namespace {

std::uint32_t scale_to_device(std::uint32_t source_px, std::uint32_t device_dpi, float source_dpi) {
  // Single precision is part of the contract: every caller must derive the
  // same device size to the pixel. Halves round away from zero; saturating.
  const float scaled = std::round(static_cast<float>(source_px) * static_cast<float>(device_dpi) / source_dpi);
  if (!(scaled < 4294967296.0f)) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(scaled);
}

}  // namespace

HosonWriter::HosonWriter() : mode_(default_print_mode()) {
  channel_map = default_output_channel_map(device_);
}

HosonWriter::~HosonWriter() {
  abort_stream_write();
  file_thread_.reset();
}

void HosonWriter::set_device(const DeviceSpec& device) {
  device_ = device;
  mode_ = normalize_print_mode_for_device(device_, mode_);
  channel_map = explicit_slot_map ? normalize_output_channel_map(device_, channel_map)
                                  : default_output_channel_map(device_);
}

void HosonWriter::set_mode(const PrintMode& mode) {
  if (device_.board == DeviceBoard::WellPrintM1630 && !device_supports_print_mode(device_, mode)) {
    throw std::invalid_argument("WellPrint / Lancelot M1630 writer received an unproven print mode");
  }
  mode_ = normalize_print_mode_for_device(device_, mode);
}

std::uint64_t HosonWriter::physical_slot_count() const { return writer_requested_slot_count(device_, channel_map); }

HosonWriter::Layout HosonWriter::resolve_layout(std::uint32_t width) const {
  Layout layout;
  layout.profile =
      resolve_writer_profile(device_, normalize_print_mode_for_device(device_, mode_), physical_slot_count());
  layout.stride = print_file_stride(width, layout.profile.stride_alignment);
  layout.cycle_len = print_file_cycle_len(layout.stride, layout.profile.slot_count);
  return layout;
}

HosonWriter::PrtParams HosonWriter::calc_params(std::uint32_t source_width, std::uint32_t source_height,
                                                float source_dpi) const {
  if (!std::isfinite(source_dpi) || !(source_dpi > 0.0f)) {
    throw std::invalid_argument("HosonWriter: source DPI must be finite and > 0");
  }
  const PrintMode mode = normalize_print_mode_for_device(device_, mode_);
  if (mode.x_dpi == 0 || mode.y_dpi == 0) throw std::invalid_argument("HosonWriter: output DPI must be > 0");
  const WriterProfile profile = resolve_writer_profile(device_, mode, physical_slot_count());
  PrtParams params;
  params.width = scale_to_device(source_width, mode.x_dpi, source_dpi);
  params.height = scale_to_device(source_height, mode.y_dpi, source_dpi);
  params.stride = print_file_stride(params.width, profile.stride_alignment);
  params.cycle_len = print_file_cycle_len(params.stride, profile.slot_count);
  params.slots = profile.slot_count;
  return params;
}

HosonWriterIoFailure HosonWriter::io_failure(const char* operation, const char* stage) const {
  HosonWriterIoFailure failure;
  failure.operation = operation;
  failure.stage = stage;
  failure.target_path = target_path_;
  failure.temp_path = temp_path_;
  return failure;
}

void HosonWriter::write_header(const Layout& layout) {
  const PrintMode mode = normalize_print_mode_for_device(device_, mode_);
  for (std::uint32_t word : print_file_header_words(layout.profile, params_.width, params_.height, layout.stride,
                                                    mode.x_dpi, mode.y_dpi)) {
    hoson_writer_write_exact(file_, &word, sizeof word, "header field", target_path_, temp_path_, file_write_);
  }
}

void HosonWriter::begin_stream_write(const std::string& target_path, std::uint32_t width, std::uint32_t height,
                                     HosonStreamWriteOrder order) {
  if (stream_open_) throw std::runtime_error("HosonWriter::begin_stream_write: stream is already open");
  if (width == 0 || height == 0) throw std::invalid_argument("HosonWriter::begin_stream_write: invalid device size");

  const Layout layout = resolve_layout(width);
  params_ = PrtParams{width, height, layout.stride, layout.cycle_len, layout.profile.slot_count};
  const std::uint64_t file_bytes = std::uint64_t{height} * layout.cycle_len + layout.profile.header_size;

  // Refuse up front what cannot fit, instead of failing after minutes of
  // RIP work with a half-written temporary file.
  if (const std::filesystem::path folder = hoson_writer_volume_folder(target_path); !folder.empty()) {
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(folder, ec);
    if (!ec && space.available < file_bytes) {
      HosonWriterIoFailure failure = io_failure("space_preflight", "complete temporary output");
      failure.target_path = target_path;
      failure.requested_bytes = file_bytes;
      failure.file_offset = 0;
      throw_hoson_writer_io_failure(failure);
    }
  }

  target_path_ = target_path;
  file_ = hoson_writer_create_temp_file(target_path_, temp_path_);
  if (file_ == nullptr) {
    HosonWriterIoFailure failure = io_failure("open", "temporary output");
    failure.error_number = errno;
    const std::string text = hoson_writer_io_failure_text(failure);
    Logger::instance().log(LogLevel::ERROR, text);
    target_path_.clear();
    temp_path_.clear();
    throw_logged_hoson_writer_io_failure(failure, text);
  }

  try {
    write_header(layout);
    if (order == HosonStreamWriteOrder::random_access) row_marks_.assign(height, 0);
  } catch (...) {
    abort_stream_write();
    throw;
  }

  write_order_ = order;
  header_size_ = layout.profile.header_size;
  rows_written_ = 0;
  next_expected_row_ = order == HosonStreamWriteOrder::random_access ? -1 : static_cast<std::int64_t>(height) - 1;
  stream_open_ = true;
}

void HosonWriter::end_stream_write() {
  if (!stream_open_) return;
  try {
    finish_pending_strip_write();
  } catch (...) {
    abort_stream_write();
    throw;
  }
  const bool complete = write_order_ == HosonStreamWriteOrder::random_access ? rows_written_ == params_.height
                                                                             : next_expected_row_ == -1;
  if (!complete) {
    abort_stream_write();
    throw std::runtime_error("HosonWriter::end_stream_write: stream finished before all rows were written");
  }

  // Flush and commit: the bytes must be on the medium before the rename can
  // make them the target, or a power loss could publish a hole.
  {
    HosonWriterIoFailure failure = io_failure("flush", "final output");
    bool failed = false;
    if (file_ == nullptr) {
      failure.error_number = EINVAL;
      failed = true;
    } else {
      failure.file_offset = ftello(file_);
      errno = 0;
      if (std::fflush(file_) != 0) {
        failure.error_number = errno;
        failure.ferror_value = std::ferror(file_);
        failed = true;
      } else if (const int error = platform::fsync_descriptor(fileno(file_)); error != 0) {
        failure.operation = "commit";
        failure.error_number = error;
        failure.ferror_value = std::ferror(file_);
        failed = true;
      }
    }
    if (failed) {
      const std::string text = hoson_writer_io_failure_text(failure);
      Logger::instance().log(LogLevel::ERROR, text);
      abort_stream_write();
      throw_logged_hoson_writer_io_failure(failure, text);
    }
  }

  {
    HosonWriterIoFailure failure = io_failure("close", "temporary output");
    failure.file_offset = ftello(file_);
    errno = 0;
    const int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0) {
      failure.error_number = errno;
      const std::string text = hoson_writer_io_failure_text(failure);
      Logger::instance().log(LogLevel::ERROR, text);
      hoson_writer_remove_file(temp_path_);
      reset_stream_state();
      throw_logged_hoson_writer_io_failure(failure, text);
    }
  }

  try {
    validate_print_file(temp_path_, params_, "temporary output");
  } catch (...) {
    hoson_writer_remove_file(temp_path_);
    reset_stream_state();
    throw;
  }

  FileOpsOptions options;
  options.create_parent_directories = true;
  options.flush_parent_directory = true;
  options.apply_new_file_metadata = false;
  const FileOpsResult published = fileops_replace_file_atomic_utf8(temp_path_, target_path_, options);
  if (!published.ok) {
    const std::string message = "HosonWriter::end_stream_write: atomic replace failed: " + target_path_ + ": " +
                                file_ops_error_code_to_string(published.code) + ": " + published.message;
    hoson_writer_remove_file(temp_path_);
    reset_stream_state();
    throw HosonWriterIoError(message);
  }
  reset_stream_state();
}

void HosonWriter::abort_stream_write() {
  if (pending_write_.valid()) {
    // The stream is abandoned: how its last strip fared no longer matters.
    pending_write_.wait();
    pending_write_ = {};
  }
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  hoson_writer_remove_file(temp_path_);
  reset_stream_state();
}

void HosonWriter::reset_stream_state() {
  stream_open_ = false;
  target_path_.clear();
  temp_path_.clear();
  next_expected_row_ = -1;
  write_order_ = HosonStreamWriteOrder::descending_rows;
  rows_written_ = 0;
  row_marks_.clear();
  staging_.reset();
}

void HosonWriter::validate_print_file(const std::string& path, const PrtParams& params, const std::string& context) {
  const PrintFileInspection inspection = inspect_print_file(path);
  std::string reason;
  const std::uint64_t expected_body = std::uint64_t{params.height} * params.stride * params.slots;
  if (!inspection.header_valid) {
    reason = inspection.error.empty() ? "missing print-file header" : inspection.error;
  } else if (!inspection.error.empty()) {
    reason = inspection.error;
  } else if (inspection.actual_body_size != expected_body) {
    reason = "header/body size mismatch, expected body " + std::to_string(expected_body) + " bytes, actual body " +
             std::to_string(inspection.actual_body_size) + " bytes";
  } else if (inspection.width != params.width || inspection.height != params.height ||
             inspection.stride != params.stride || inspection.channels != params.slots) {
    reason = "header fields do not match writer state";
  } else {
    return;
  }
  std::string message = "HosonWriter::validate_print_file";
  if (!context.empty()) message += " " + context;
  throw std::runtime_error(message + ": " + reason + ": " + path);
}

void HosonWriter::reset_profile_stats() {
  std::lock_guard lock(stats_mutex_);
  stats_ = HosonWriterProfileStats{};
}

HosonWriterProfileStats HosonWriter::profile_stats() const {
  std::lock_guard lock(stats_mutex_);
  return stats_;
}

void HosonWriter::write_dropmaps(std::span<const DropMap> drop_maps, const std::string& target_path) {
  if (drop_maps.size() < 4 || drop_maps[0].empty()) {
    throw std::invalid_argument("write_dropmaps: need at least 4 non-empty dropmaps (CMYK)");
  }
  const std::uint32_t width = drop_maps[0].width;
  const std::uint32_t height = drop_maps[0].height;
  const Layout layout = resolve_layout(width);
  const std::uint64_t megabytes = (std::uint64_t{height} * layout.cycle_len + layout.profile.header_size) >> 20;
  Logger::instance().log(LogLevel::INFO, "write_dropmaps: ", width, "x", height, " stride=", layout.stride,
                         " cycle=", layout.cycle_len, " size=~", megabytes, "MB", " -> ", target_path);
  try {
    begin_stream_write(target_path, width, height, HosonStreamWriteOrder::descending_rows);
    write_dropmaps_strip(drop_maps, 0);
    end_stream_write();
  } catch (...) {
    abort_stream_write();
    throw;
  }
  Logger::instance().log(LogLevel::INFO, "write_dropmaps: done -> ", target_path);
}

}  // namespace dtf
