#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace dtf {

// Proof that a file is exactly a version seen earlier. The token is
// "posix-v1:" device ":" inode ":" size ":" modification seconds ":"
// nanoseconds ":" status-change seconds ":" nanoseconds (lower-case hex,
// signed values as their two's-complement pattern; the device 32 bits wide,
// the rest 64), then ":sha256:" and the SHA-256 of the whole content.
// Tokens are compared as exact texts.
struct SourceFileVersion {
  std::string token;
  std::uint64_t size_bytes = 0;
  std::int64_t last_write_unix_seconds = 0;
};

// Opens the file without following a final link, hashes all of it and
// checks that its status did not change meanwhile. False with an English
// sentence in `error` (when given) otherwise.
bool capture_source_file_version(const std::string& path, SourceFileVersion& version, std::string* error);

// Deletes the file only while it still is the version `expected_token`
// names: the file is first moved into a private claim folder beside it,
// verified there, and deleted; when it differs it is moved back without
// replacing anything. True once the file is gone (also when nothing was
// there); false with the reason otherwise. `before_claim` and `after_claim`
// may be empty; `cancel` may be null.
bool remove_source_file_version(const std::string& path, const std::string& expected_token, std::string* reason,
                                const std::function<void()>& before_claim, const std::function<void()>& after_claim,
                                const std::atomic<bool>* cancel);

// The read generation of an open file: the identity part of the token above
// (without the content digest) from one status query of the stream's
// descriptor, so a reader can notice that the path was replaced or rewritten
// while it read. The output is cleared first and set only on success.
bool capture_open_source_read_generation(std::FILE* stream, std::string& generation, std::string* error = nullptr);

}  // namespace dtf
