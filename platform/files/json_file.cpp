#include "platform/files/json_file.h"

#include <exception>

#include "core/foundation/logger.h"
#include "platform/files/file_ops.h"

namespace dtf {

void log_json_file_io_failure(std::string_view operation, std::string_view kind) {
  try {
    Logger::instance().log(LogCategory::diagnostics, LogLevel::WARN, "JsonFileIo ", operation, " failed: ", kind);
  } catch (...) {
  }
}

BoundedReadResult parse_json_file_bounded_checked(const std::string& path_utf8, std::uint64_t max_bytes,
                                                  nlohmann::json& value) {
  value = nullptr;
  try {
    std::string text;
    BoundedReadResult read = read_text_file_bounded_utf8_checked(path_utf8, max_bytes, text);
    if (read.status != BoundedReadStatus::ok) return read;
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false,
                                                  /*ignore_comments=*/false);
    if (parsed.is_discarded()) return BoundedReadResult{BoundedReadStatus::parse_failed, "Cannot parse JSON: " + path_utf8};
    value = std::move(parsed);
    return BoundedReadResult{BoundedReadStatus::ok, {}};
  } catch (const std::exception& e) {
    log_json_file_io_failure("bounded JSON parse", "std::exception");
    value = nullptr;
    return BoundedReadResult{BoundedReadStatus::failed, std::string("Cannot parse JSON file safely: ") + e.what()};
  } catch (...) {
    log_json_file_io_failure("bounded JSON parse", "non-standard exception");
    value = nullptr;
    return BoundedReadResult{BoundedReadStatus::failed, "Unknown bounded JSON parse error."};
  }
}

bool parse_json_file_bounded(const std::string& path_utf8, std::uint64_t max_bytes, nlohmann::json& value,
                             std::string* error, bool* not_found) {
  if (error != nullptr) error->clear();
  if (not_found != nullptr) *not_found = false;
  return bounded_read_detail::report_boolean_form(parse_json_file_bounded_checked(path_utf8, max_bytes, value), error,
                                                  not_found);
}

bool write_text_file_atomic_utf8(const std::string& path_utf8, std::string_view text, std::string* error) {
  if (error != nullptr) error->clear();
  FileOpsOptions options;
  options.create_parent_directories = true;
  options.flush_parent_directory = true;
  options.apply_new_file_metadata = false;
  const FileOpsResult result = fileops_write_text_file_atomic_utf8(path_utf8, text, options);
  if (result.ok) return true;
  if (error != nullptr) *error = result.message;
  log_json_file_io_failure("atomic write", file_ops_error_code_to_string(result.code));
  return false;
}

bool write_json_file_atomic(const std::string& path_utf8, const nlohmann::json& value, int indent,
                            std::string* error) {
  if (error != nullptr) error->clear();
  std::string text;
  try {
    text = value.dump(indent, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception& e) {
    // A string member that is not valid UTF-8 would make a document its
    // own reader refuses; the old file stays.
    if (error != nullptr) *error = std::string("Cannot serialize JSON for atomic write: ") + e.what();
    log_json_file_io_failure("JSON serialization", "std::exception");
    return false;
  }
  return write_text_file_atomic_utf8(path_utf8, text, error);
}

}  // namespace dtf
