#pragma once

// Building blocks of the file operations, shared by the atomic replace, the
// no-replace publication and the durable storage writers. Not for callers
// outside the file-operations code.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files/bounded_read.h"
#include "platform/files/file_ops.h"

namespace dtf::fileops_detail {

// A temporary file beside its target and its open descriptor (-1 once
// closed).
struct AtomicTempFile {
  std::string path;
  int fd = -1;
};

// Removes `path` when it goes out of scope while armed (errors ignored).
// Armed as soon as a temporary file exists; disarmed only once the file has
// been published under its final name.
class TempFileCleanup {
 public:
  explicit TempFileCleanup(std::string path) : path_(std::move(path)) {}
  ~TempFileCleanup();
  TempFileCleanup(const TempFileCleanup&) = delete;
  TempFileCleanup& operator=(const TempFileCleanup&) = delete;

  void disarm() { armed_ = false; }

 private:
  std::string path_;
  bool armed_ = true;
};

// Attempts at a unique temporary or template name before giving up.
inline constexpr int kTempNameAttempts = 128;

// Next value of the process-wide sequence of temporary names (from 0).
std::uint64_t next_temp_counter();

// "<pid>.<steady clock ticks>.<sequence>": unique within the machine as long
// as process ids are; the exclusive create catches the rest.
std::string temp_suffix_for_atomic_write();

// "<folder>/<name><infix><suffix>.<attempt>" beside `target`, with a fresh
// suffix: the name of a temporary file (infix ".tmp.") or metadata
// template (".metadata.").
std::string sibling_temp_name(const std::string& target, std::string_view infix, int attempt);

// Creates "<target>.tmp.<suffix>.<i>" exclusively with permission bits 0600.
// On failure the descriptor is -1 and `*result` says why.
AtomicTempFile create_temp_file_for_atomic_write(const std::string& target, FileOpsResult* result);

// Writes all bytes, fsyncs and closes the temporary file. The descriptor is
// closed on every path.
FileOpsResult write_bytes_and_commit_temp(AtomicTempFile& temp, const std::string& target, const void* data,
                                          std::size_t size);

FileOpsResult close_temp_file(AtomicTempFile& temp, const std::string& target);

// The common course of the text writes: create the missing folders when
// asked, write `text` into a fresh temporary file beside `target`, flush and
// close it, then let `publish` give it its final name. The temporary file is
// removed unless `publish` succeeds. Returns the first failure, or what
// `publish` returned.
FileOpsResult write_temp_then_publish(const std::string& target, std::string_view text, const FileOpsOptions& options,
                                      const std::function<FileOpsResult(const std::string& temp_path)>& publish);

// Creates the missing folders above `target` (nothing when it has no folder
// part). Failure: parent_create_failed or what the classifier recognises.
FileOpsResult create_parent_directories_of(const std::string& target);

// fsyncs the folder that holds `path` (the current folder when the path has
// none) so that a rename into it survives a crash. Failures are ignored.
void flush_parent_directory_best_effort(const std::string& path);

FileOpsErrorCode classify_errno_error(int error, FileOpsErrorCode fallback);
FileOpsErrorCode classify_std_error(const std::error_code& error, FileOpsErrorCode fallback);

FileOpsResult make_result(bool ok, FileOpsErrorCode code, std::string message, std::string target,
                          std::string staging, std::int64_t native_error);

// A failure result whose message is `context` followed by the system's text
// for `error`, with the code the errno classifier gives.
FileOpsResult errno_failure(int error, FileOpsErrorCode fallback, std::string_view context, const std::string& target,
                            const std::string& staging);

// Reads the rest of the open regular file `fd` into `text`, never more than
// `max_bytes` (0: no cap); `path` names it in messages. The descriptor stays
// open. A file that shrinks or grows while it is read is read to its end.
BoundedReadResult read_open_file_bounded(int fd, const std::string& path, std::uint64_t max_bytes, std::string& text);

// The platform's description of an errno value.
std::string system_error_text(int error);

// Warning "FileOps <operation> failed: <kind>" in the diagnostics category.
void log_fileops_failure(std::string_view operation, std::string_view kind);

// The result of an exception caught at an operation's boundary, logged as
// above: `exception` with the text of a standard exception, `unknown` with
// `unknown_message` otherwise. Call only from inside a catch block.
FileOpsResult result_from_current_exception(std::string_view operation, const char* unknown_message,
                                            const std::string& target, const std::string& staging);

}  // namespace dtf::fileops_detail
