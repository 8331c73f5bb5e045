#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dtf::nesting_storage {

// The strict file primitives the crash-safe settings pair commit is built
// on. Every primitive succeeds or throws std::runtime_error with an English
// sentence; none returns an error code. Final links are never followed.

namespace fs = std::filesystem;

// Called with the name of each step passed; may be empty.
using Checkpoint = std::function<void(const char*)>;

// Largest settings document, and largest recovery journal, in bytes.
inline constexpr std::uint64_t kDocumentCapBytes = 1048576;
inline constexpr std::uint64_t kJournalCapBytes = 16777216;

// "errno <n>" for the current errno.
std::string native_error();
[[noreturn]] void fail(const std::string& message);

// Whether any entry (a broken link included) holds the name.
bool entry_exists(const fs::path& path);
// Throws unless the path, not followed, is a regular file.
void regular(const fs::path& path);
// The whole file as UTF-8 text under `cap`; empty when nothing is there.
std::optional<std::string> read_document(const fs::path& path, std::uint64_t cap);

// fsync of the folder holding `path`, and full-device flush of a file.
void sync_parent(const fs::path& path);
void sync_file(const fs::path& path);

// Renames, replacing (`replace`) or refusing an existing target, then
// flushes both folders.
void durable_move(const fs::path& from, const fs::path& to, bool replace);
// Writes `text` to "<path>.next" (created exclusively, mode 0600), flushes
// it and moves it onto `path`. A failure leaves no ".next" behind.
void durable_write(const fs::path& path, std::string_view text, bool replace);

// mkdir 0700: true when made, false when the name exists.
bool create_private_directory(const fs::path& path);
// A new ".zuvra-nesting-" + 32 random hex digits folder inside `parent`.
fs::path private_directory(const fs::path& parent);

// Moves a live file aside to `destination` and proves the moved bytes are
// `expected`; otherwise moves it back when its name is still free, and
// throws either way.
void claim(const fs::path& source, const fs::path& destination, std::string_view expected);

// Builds, beside `target`, the file that will be renamed onto it: the
// content of `prepared` with the permissions, ACL and extended attributes
// of `previous` (empty: none, mode 0600). The candidate is named
// "<staging folder name>.<staging file name>" and its content is first
// staged as that name plus "-data"; the clone of `previous` passes through
// that name plus "-clone". Checkpoints: "after_metadata_content",
// "after_metadata_clone", "after_metadata_merge".
fs::path prepare_candidate_metadata(const fs::path& previous, const fs::path& prepared, const fs::path& target,
                                    const fs::path& staging_name, const Checkpoint& checkpoint);

// The names prepare_candidate_metadata uses for a target and staging file.
struct CandidatePaths {
  fs::path candidate;
  fs::path data;   // candidate + "-data"
  fs::path clone;  // candidate + "-clone"
};
CandidatePaths candidate_paths(const fs::path& target, const fs::path& staging_name);

}  // namespace dtf::nesting_storage
