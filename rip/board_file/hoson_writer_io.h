#pragma once

// File I/O of the print-file writer: exact writes, the temporary file next
// to the target, and the one-line failure text that carries everything an
// operator or a support engineer needs (operation, stage, byte counts,
// offset, errno, both paths and the volume's free space), followed for a
// refused space preflight by the same shortage as a sentence.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dtf {

class HosonWriterIoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure caused by a full volume or quota: callers tell the operator to
// free space instead of reporting a generic write error.
class HosonWriterInsufficientSpaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ENOSPC, EDQUOT, the space preflight, and the two "disk full" codes a
// platform layer may report (112 and 39).
bool hoson_writer_io_failure_is_insufficient_space(std::string_view operation, int error_number, int platform_code);

struct HosonWriterIoFailure {
  std::string operation;
  std::string stage;
  std::string target_path;
  std::string temp_path;
  std::uint64_t requested_bytes = 0;
  std::uint64_t written_bytes = 0;
  std::int64_t file_offset = -1;  // -1: no position available
  int ferror_value = 0;
  int error_number = 0;
  int platform_code = 0;  // no platform error codes besides errno here
};

std::string hoson_writer_io_failure_text(const HosonWriterIoFailure& failure);

// Logs the text at ERROR (so the full text survives callers that shorten
// the message) and throws the exception the insufficient-space rule picks.
[[noreturn]] void throw_hoson_writer_io_failure(const HosonWriterIoFailure& failure);
[[noreturn]] void throw_logged_hoson_writer_io_failure(const HosonWriterIoFailure& failure, const std::string& text);

// The write call behind every header word and strip; replaceable so that
// tests can simulate a volume that fills up. Same contract as std::fwrite
// with an element size of 1.
using HosonWriterFileWrite = std::function<std::size_t(const void* data, std::size_t size, std::FILE* file)>;

// Writes all `size` bytes or throws the I/O failure (operation "write").
void hoson_writer_write_exact(std::FILE* file, const void* data, std::size_t size, const char* stage,
                              const std::string& target_path, const std::string& temp_path,
                              const HosonWriterFileWrite& write);

// Creates the temporary file next to `target_path` exclusively (up to 100
// names) and returns it open for writing with its path in `temp_path`;
// returns null with errno set when no name could be created.
std::FILE* hoson_writer_create_temp_file(const std::string& target_path, std::string& temp_path);

// The folder whose volume holds `path`: its parent, or the working folder
// for a bare name; empty when neither can be determined.
std::filesystem::path hoson_writer_volume_folder(const std::string& path);

// Removes a file by path; an empty path and every error are ignored.
void hoson_writer_remove_file(const std::string& path);

}  // namespace dtf
