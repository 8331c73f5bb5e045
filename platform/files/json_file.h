#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/files/bounded_read.h"

namespace dtf {

// Reads the file under the cap (see read_text_file_bounded_utf8_checked) and
// parses it as one strict JSON document: no comments, no trailing commas.
// `value` is reset to null first and holds the document only on ok.
BoundedReadResult parse_json_file_bounded_checked(const std::string& path_utf8, std::uint64_t max_bytes,
                                                  nlohmann::json& value);

// The boolean form, as read_text_file_bounded_utf8.
bool parse_json_file_bounded(const std::string& path_utf8, std::uint64_t max_bytes, nlohmann::json& value,
                             std::string* error, bool* not_found);

// The atomic text write that every document writer uses: missing folders
// created, the folder flushed after the rename, new files 0600. On failure
// `error` (when given) receives the message.
bool write_text_file_atomic_utf8(const std::string& path_utf8, std::string_view text, std::string* error);

// Serialises `value` (negative indent: compact; otherwise that many spaces,
// UTF-8 written as is, no final newline) and writes it as above. A string
// that is not valid UTF-8 cannot be written: false with a message, and the
// file is left as it was.
bool write_json_file_atomic(const std::string& path_utf8, const nlohmann::json& value, int indent,
                            std::string* error);

// Warning "JsonFileIo <operation> failed: <kind>" in the diagnostics
// category; never fails.
void log_json_file_io_failure(std::string_view operation, std::string_view kind);

}  // namespace dtf
