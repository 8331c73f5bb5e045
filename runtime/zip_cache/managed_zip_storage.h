#pragma once

// The proofs the managed ZIP cache makes before it touches anything: every
// file and directory it creates is bound to an identity token when it is
// created, and every later move, append or removal first proves that the
// object at the path still carries that token, so that an object swapped in
// by someone else is never moved, extended or deleted in its place. Every
// failure throws std::runtime_error with a sentence; nothing here logs.

#include <cstdint>
#include <functional>
#include <string>

namespace dtf {
class ExclusiveFile;
}

namespace dtf::managed_zip_storage {

// "pd:" (directory) or "pf:" (regular file) + device, inode, birth seconds
// and birth nanoseconds in lower-case hex, ':'-separated. Links are refused.
std::string identity(const std::string& path, bool directory);
std::string identity(const ExclusiveFile& file);
std::string token(int descriptor, bool directory);

// The content version of an owned file, checked to belong to the pinned
// object ("posix-v1:" + its device and inode).
std::string capture_owned_version(const std::string& path, const std::string& expected_token);

void append_owned(const std::string& path, const std::string& expected_token, const std::string& text);
// Appends only while the file still has `expected_length` bytes. With
// `mid_write`, the first half is written and flushed, then the callback
// runs, then the rest (a crash there leaves a partial line for replay).
void append_owned_at(const std::string& path, const std::string& expected_token, std::uint64_t expected_length,
                     const std::string& text, const std::function<void()>& mid_write);

void remove_empty_directory(const std::string& path, const std::string& expected_token);
void sync_complete_record(const ExclusiveFile& file);

// Moves an owned object to a free destination (never replacing anything)
// and proves that what arrived is the object proven before the move;
// otherwise the arrival is moved back and the claim throws.
void claim(const std::string& source, const std::string& destination, const std::string& expected_token,
           bool directory);
void move_owned_no_replace(const std::string& source, const std::string& destination,
                           const std::string& expected_token, bool directory);

[[noreturn]] void fail(const std::string& text);

namespace detail {
// Test seam: the exclusive rename of `move_owned_no_replace` (returns 0 or
// an errno) and its pause between attempts.
extern std::function<int(const char*, const char*)> rename_exclusive_for_test;
extern std::function<void()> retry_pause_for_test;
}  // namespace detail

}  // namespace dtf::managed_zip_storage
