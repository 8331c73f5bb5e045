#include "rip/board_file/hoson_writer_io.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "core/foundation/logger.h"
#include "platform/files/file_ops.h"

namespace dtf {
namespace {

// Longest file name the file systems we write to accept (NAME_MAX).
constexpr std::size_t kMaxFileNameBytes = 255;
constexpr int kMaxTempNameAttempts = 100;

// The target's file name cut so that name + suffix fits one directory
// entry; long but valid targets would otherwise fail with ENAMETOOLONG. The
// cut backs off to the start of a UTF-8 character.
std::string temp_stem(const std::string& name, std::size_t suffix_bytes) {
  if (name.size() + suffix_bytes <= kMaxFileNameBytes) return name;
  std::size_t keep = kMaxFileNameBytes > suffix_bytes ? kMaxFileNameBytes - suffix_bytes : 0;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep);
}

// Whole mebibytes, rounded up or down. The need is rounded up and the free
// space down, so the sentence never shows a need that seems to fit.
std::uint64_t whole_mebibytes(std::uint64_t bytes, bool round_up) {
  constexpr std::uint64_t kMebibyte = 1048576;
  return bytes / kMebibyte + (round_up && bytes % kMebibyte != 0 ? 1 : 0);
}

}  // namespace

std::filesystem::path hoson_writer_volume_folder(const std::string& path) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) return parent;
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path() : cwd;
}

bool hoson_writer_io_failure_is_insufficient_space(std::string_view operation, int error_number, int platform_code) {
  return operation == "space_preflight" || error_number == ENOSPC || error_number == EDQUOT || platform_code == 112 ||
         platform_code == 39;
}

std::string hoson_writer_io_failure_text(const HosonWriterIoFailure& f) {
  std::ostringstream out;
  out << "HosonWriter I/O failure";
  out << ": operation=" << (f.operation.empty() ? "unknown" : f.operation);
  out << " stage=" << (f.stage.empty() ? "unknown" : f.stage);
  out << " requested_bytes=" << f.requested_bytes << " written_bytes=" << f.written_bytes
      << " file_offset=" << f.file_offset << " ferror=" << f.ferror_value << " errno=" << f.error_number;
  if (f.error_number != 0) out << " (" << std::generic_category().message(f.error_number) << ")";
  out << " os_error=" << f.platform_code;
  if (f.platform_code != 0) out << " (" << std::system_category().message(f.platform_code) << ")";
  out << " target=" << (f.target_path.empty() ? "<unknown>" : f.target_path);
  out << " temp=" << (f.temp_path.empty() ? "<unknown>" : f.temp_path);

  const std::string& located = f.temp_path.empty() ? f.target_path : f.temp_path;
  if (!located.empty()) {
    const std::filesystem::path folder = hoson_writer_volume_folder(located);
    if (!folder.empty()) {
      std::error_code ec;
      const std::filesystem::space_info space = std::filesystem::space(folder, ec);
      if (ec) {
        out << " volume_space_error=" << ec.value() << " (" << ec.message() << ")";
      } else {
        out << " volume_available=" << space.available << " volume_free=" << space.free
            << " volume_capacity=" << space.capacity;
        // The fields above are for support and for callers that read them;
        // the operator gets the same fact as a sentence.
        if (f.operation == "space_preflight") {
          out << ". Not enough disk space: the print file needs " << whole_mebibytes(f.requested_bytes, true)
              << " MiB, " << whole_mebibytes(space.available, false) << " MiB free on " << folder.string() << ".";
        }
      }
    }
  }
  return out.str();
}

void throw_logged_hoson_writer_io_failure(const HosonWriterIoFailure& failure, const std::string& text) {
  if (hoson_writer_io_failure_is_insufficient_space(failure.operation, failure.error_number, failure.platform_code)) {
    throw HosonWriterInsufficientSpaceError(text);
  }
  throw HosonWriterIoError(text);
}

void throw_hoson_writer_io_failure(const HosonWriterIoFailure& failure) {
  const std::string text = hoson_writer_io_failure_text(failure);
  Logger::instance().log(LogLevel::ERROR, text);
  throw_logged_hoson_writer_io_failure(failure, text);
}

void hoson_writer_write_exact(std::FILE* file, const void* data, std::size_t size, const char* stage,
                              const std::string& target_path, const std::string& temp_path,
                              const HosonWriterFileWrite& write) {
  if (file == nullptr || data == nullptr) {
    throw std::runtime_error(std::string("write_dropmaps: invalid write for ") + stage);
  }
  if (size == 0) return;
  const std::int64_t position = ftello(file);
  errno = 0;
  const std::size_t written = write ? write(data, size, file) : std::fwrite(data, 1, size, file);
  const int error_number = errno;
  const int ferror_value = std::ferror(file);
  if (written == size) return;
  HosonWriterIoFailure failure;
  failure.operation = "write";
  failure.stage = stage;
  failure.target_path = target_path;
  failure.temp_path = temp_path;
  failure.requested_bytes = size;
  failure.written_bytes = written;
  failure.file_offset = position;
  failure.ferror_value = ferror_value;
  failure.error_number = error_number;
  throw_hoson_writer_io_failure(failure);
}

std::FILE* hoson_writer_create_temp_file(const std::string& target_path, std::string& temp_path) {
  const std::filesystem::path target(target_path);
  const std::string name = target.filename().string();
  const std::string pid = std::to_string(static_cast<long long>(::getpid()));
  for (int attempt = 0; attempt < kMaxTempNameAttempts; ++attempt) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string suffix =
        ".dtf_tmp_" + pid + "_" + std::to_string(ticks) + "_" + std::to_string(attempt);
    const std::filesystem::path candidate = target.parent_path() / (temp_stem(name, suffix.size()) + suffix);
    errno = 0;
    // "x": exclusive creation, so an existing file is never reused or
    // truncated, whoever made it.
    if (std::FILE* file = std::fopen(candidate.c_str(), "wbx")) {
      temp_path = candidate.string();
      return file;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

void hoson_writer_remove_file(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(native_file_api_path_from_utf8(path)), ec);
}

}  // namespace dtf
