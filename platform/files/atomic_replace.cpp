// Atomic replacement: the new content is written under a unique name in the
// target's folder, flushed, given the target's metadata and renamed over the
// target, so that a reader (or a crash) sees the complete old file or the
// complete new one, never a mixture.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "platform/files/file_ops.h"
#include "platform/files/file_ops_internal.h"
#include "platform/fs/durable_flush.h"
#include "platform/fs/file_syscalls.h"
#include "platform/fs/metadata_copy.h"

namespace dtf {

namespace fs = std::filesystem;
using namespace fileops_detail;

namespace {

// Creates "<target>.metadata.<suffix>.<i>" the way any new file in that
// folder is created (0666 through the umask, the folder's inherited ACLs),
// so that its metadata is what a brand-new target would get.
FileOpsResult create_metadata_template(const std::string& source, const std::string& target,
                                       std::string* template_path) {
  const auto& sys = platform::file_syscalls();
  int error = EEXIST;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    AtomicTempFile temp{sibling_temp_name(target, ".metadata.", attempt), -1};
    temp.fd = sys.open(temp.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (temp.fd >= 0) {
      *template_path = temp.path;
      FileOpsResult closed = close_temp_file(temp, target);
      closed.staging_path = source;
      return closed;
    }
    error = errno;
    if (error != EEXIST) break;
  }
  return errno_failure(error, FileOpsErrorCode::temp_create_failed,
                       "Cannot create metadata template for atomic publication: ", target, source);
}

// Gives `source` the ACL, extended attributes and permission bits of
// `metadata_source` and flushes them, so that the rename publishes a file
// that already carries them.
FileOpsResult copy_metadata_onto_source(const std::string& metadata_source, const std::string& source,
                                        const std::string& target) {
  const auto& sys = platform::file_syscalls();
  int meta_fd = -1;
  int source_fd = -1;
  const auto fail = [&](int error, FileOpsErrorCode fallback, std::string_view context) {
    if (source_fd >= 0) sys.close(source_fd);
    if (meta_fd >= 0) sys.close(meta_fd);
    return errno_failure(error, fallback, context, target, source);
  };

  // Not following links keeps a link at the target name from being
  // replaced by a file. O_NONBLOCK keeps a FIFO at the target name from
  // blocking the open until some writer appears.
  meta_fd = sys.open(metadata_source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0);
  if (meta_fd < 0) {
    return fail(errno, FileOpsErrorCode::replace_failed, "Cannot open metadata source before atomic replace: ");
  }
  source_fd = sys.open(source.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
  if (source_fd < 0) {
    return fail(errno, FileOpsErrorCode::replace_failed, "Cannot open temp file to preserve metadata: ");
  }
  struct stat meta_st {};
  if (sys.fstat(meta_fd, &meta_st) != 0) {
    return fail(errno, FileOpsErrorCode::replace_failed, "Cannot inspect source metadata before atomic replace: ");
  }
  // Only a regular file is ever replaced: renaming over a FIFO, socket or
  // device node would silently swap what other programs talk to, and a
  // folder cannot be renamed over anyway.
  if (!S_ISREG(meta_st.st_mode)) {
    return fail(S_ISDIR(meta_st.st_mode) ? EISDIR : EINVAL, FileOpsErrorCode::replace_failed,
                "Cannot atomically replace a target that is not a regular file: ");
  }
  if (const int error = platform::copy_acl_and_xattrs(meta_fd, source_fd); error != 0) {
    return fail(error, FileOpsErrorCode::replace_failed, "Cannot preserve ACL/xattr metadata before atomic replace: ");
  }
  if (sys.fchmod(source_fd, meta_st.st_mode & 07777) != 0) {
    return fail(errno, FileOpsErrorCode::replace_failed, "Cannot preserve permissions before atomic replace: ");
  }
  if (const int error = platform::fsync_descriptor(source_fd); error != 0) {
    return fail(error, FileOpsErrorCode::flush_failed, "Cannot fsync preserved metadata before atomic replace: ");
  }
  const int closing_source = source_fd;
  source_fd = -1;
  if (sys.close(closing_source) != 0) {
    return fail(errno, FileOpsErrorCode::close_failed, "Cannot close metadata-preservation descriptor: ");
  }
  const int closing_meta = meta_fd;
  meta_fd = -1;
  if (sys.close(closing_meta) != 0) {
    return fail(errno, FileOpsErrorCode::close_failed, "Cannot close metadata-source descriptor: ");
  }
  return make_result(true, FileOpsErrorCode::none, {}, target, source, 0);
}

FileOpsResult replace_file_atomic(const std::string& source, const std::string& target,
                                  const FileOpsOptions& options) {
  std::error_code ec;
  const fs::file_status status = fs::status(fs::path(target), ec);
  const bool target_exists = status.type() != fs::file_type::not_found;
  if (ec && target_exists) {
    return make_result(false, classify_std_error(ec, FileOpsErrorCode::replace_failed),
                       "Cannot inspect file before atomic replace: " + ec.message(), target, source, ec.value());
  }

  std::string metadata_source;
  std::optional<TempFileCleanup> template_cleanup;
  if (target_exists) {
    metadata_source = target;
  } else if (options.apply_new_file_metadata) {
    std::string template_path;
    FileOpsResult created = create_metadata_template(source, target, &template_path);
    if (!template_path.empty()) template_cleanup.emplace(template_path);
    if (!created.ok) return created;
    metadata_source = template_path;
  }

  if (!metadata_source.empty()) {
    FileOpsResult copied = copy_metadata_onto_source(metadata_source, source, target);
    if (!copied.ok) return copied;
  }

  if (platform::file_syscalls().rename(source.c_str(), target.c_str()) != 0) {
    const std::error_code error(errno, std::system_category());
    return make_result(false, classify_std_error(error, FileOpsErrorCode::replace_failed),
                       "Cannot atomically replace file: " + error.message(), target, source, error.value());
  }
  if (options.flush_parent_directory) flush_parent_directory_best_effort(target);
  return make_result(true, FileOpsErrorCode::none, {}, target, source, 0);
}

}  // namespace

FileOpsResult fileops_replace_file_atomic_utf8(const std::string& source_path, const std::string& target_path,
                                               const FileOpsOptions& options) {
  try {
    return replace_file_atomic(source_path, target_path, options);
  } catch (...) {
    return result_from_current_exception("atomic replace", "Unknown atomic replace error.", target_path,
                                         source_path);
  }
}

FileOpsResult fileops_write_text_file_atomic_utf8(const std::string& target_path, std::string_view text,
                                                  const FileOpsOptions& options) {
  try {
    // The replace's success names the temporary file as its staging path,
    // which is what the write reports too.
    return write_temp_then_publish(target_path, text, options, [&](const std::string& temp) {
      return fileops_replace_file_atomic_utf8(temp, target_path, options);
    });
  } catch (...) {
    return result_from_current_exception("atomic write", "Unknown atomic write error.", target_path, std::string());
  }
}

}  // namespace dtf
