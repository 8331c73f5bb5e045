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
// The same, asking `cancel` (may be null) before every 64 KiB read; a
// cancelled capture fails with "Source deletion cancelled; file retained.".
bool capture_source_file_version(const std::string& path, SourceFileVersion& version, std::string* error,
                                 const std::atomic<bool>* cancel);

// The exact version of a folder: "directory-v1:" + the folder identity of
// the root ("posix-dir-v1:" device ":" inode ":" modification seconds ":"
// nanoseconds) + ":tree-sha256:" + a SHA-256 over the sorted tree, in which
// every file contributes its own full file version and every subfolder its
// identity. The tree is listed twice and the second listing must match the
// first exactly, so a folder written to while it was hashed is refused.
// Links and special entries anywhere refuse the folder. `cancel` (may be
// null) is asked before every entry and every 64 KiB read.
bool capture_source_directory_version(const std::string& path, SourceFileVersion& version, std::string* error,
                                      const std::atomic<bool>* cancel = nullptr);

// Deletes the file only while it still is the version `expected_token`
// names: the file is first moved into a private claim folder beside it,
// verified there, and deleted; when it differs it is moved back without
// replacing anything. True once the file is gone (also when nothing was
// there); false with the reason otherwise. `before_claim` and `after_claim`
// may be empty; `cancel` may be null.
bool remove_source_file_version(const std::string& path, const std::string& expected_token, std::string* reason,
                                const std::function<void()>& before_claim, const std::function<void()>& after_claim,
                                const std::atomic<bool>* cancel);

// Deletes the folder only while it still is the version `expected_token`
// names (capture_source_directory_version): it is moved into a private
// claim folder beside it (random name, mode 0700, made and entered through
// the parent's descriptor), its version is captured again there, and only
// then is it removed, never following links; a folder that differs is moved
// back without replacing anything. True once the folder is gone (also when
// nothing was there); false with the reason otherwise.
bool remove_source_directory_version(const std::string& path, const std::string& expected_token, std::string* reason,
                                     const std::function<void()>& before_claim,
                                     const std::function<void()>& after_claim, const std::atomic<bool>* cancel);

// The read generation of an open file: the identity part of the token above
// (without the content digest) from one status query of the stream's
// descriptor, so a reader can notice that the path was replaced or rewritten
// while it read. The output is cleared first and set only on success.
bool capture_open_source_read_generation(std::FILE* stream, std::string& generation, std::string* error = nullptr);

}  // namespace dtf
