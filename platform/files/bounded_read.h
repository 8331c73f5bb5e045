#pragma once

#include <cstdint>
#include <string>

namespace dtf {

enum class BoundedReadStatus : std::int32_t {
  ok = 0,
  // The file does not exist and the path to it is sound; no message.
  not_found = 1,
  // The file holds more bytes than the cap.
  too_large = 2,
  // JSON only: the bytes are not a JSON document.
  parse_failed = 3,
  // Cannot open, not a regular file, broken path, read error, exception.
  failed = 4,
};

struct BoundedReadResult {
  BoundedReadStatus status = BoundedReadStatus::failed;
  // English sentence naming the path; empty for ok and not_found.
  std::string message;
};

// Reads a whole regular file, never more than `max_bytes` (0: no cap).
// Symbolic links that resolve are followed; a dangling one is a failure,
// while a file that simply is not there (below folders that may be missing
// too) is not_found, so loaders can fall back to defaults quietly. A FIFO
// or device is refused without blocking. A file that shrinks or grows
// while it is read is read to its end. `text` is cleared first and is empty
// after every failure.
BoundedReadResult read_text_file_bounded_utf8_checked(const std::string& path_utf8, std::uint64_t max_bytes,
                                                      std::string& text);

// The boolean form: true for ok; `error` (when given) receives the message
// and `not_found` (when given) whether the file simply is not there.
bool read_text_file_bounded_utf8(const std::string& path_utf8, std::uint64_t max_bytes, std::string& text,
                                 std::string* error, bool* not_found);

namespace bounded_read_detail {

// The outputs of a boolean form from its checked result: the message into
// `error`, whether the file is simply missing into `not_found` (each when
// given); true for ok.
bool report_boolean_form(BoundedReadResult result, std::string* error, bool* not_found);

}  // namespace bounded_read_detail

}  // namespace dtf
