#pragma once

// The checked file-system steps of the managed ZIP cache: names taken
// without following links, private sibling slots, recorded relative paths,
// owned files removed against their identity and version, recorded trees
// proven or deleted exactly (and nothing else), finished record folders
// retired. Every failure throws std::runtime_error with a sentence;
// sentences ending "it was retained" leave the object for a person.

#include <functional>
#include <map>
#include <string>

namespace dtf::managed_zip {

// Called with a fixed name at each crash point; may be empty.
using CrashHook = std::function<void(const std::string&)>;

struct Node {
  bool directory = false;
  std::string id;       // identity token
  std::string version;  // content version of a file; empty until recorded
};
using Nodes = std::map<std::string, Node>;  // relative path ('/'-separated) -> node

[[noreturn]] void fail(const std::string& text);
void crash_point(const CrashHook& hook, const std::string& name);

bool entry_exists(const std::string& path);
// Whether the object at `path` has the identity token `expected`; an object
// that cannot be inspected (missing, a link, the other kind) has not.
bool has_identity(const std::string& path, bool directory, const std::string& expected);
std::string sibling_slot(const std::string& path, const std::string& suffix);
std::string reserve_private_slot(const std::string& path);
// The recorded text as a path after proving it normalised, relative and
// free of "." and ".." (and, with `leaf_only`, a single name).
std::string relative(const std::string& text, bool leaf_only);
std::string version(const std::string& path);
void remove_file(const std::string& path, const std::string& expected_token, const std::string& expected_version);
void verify_tree(const std::string& directory, const std::string& expected_token, const Nodes& nodes);
// With `sweep_unrecorded_empty`, unrecorded empty files and folders are
// removed too instead of retained: an extraction creates each object just
// before the journal records it, so a crash in between leaves exactly such
// an object in a stage that is being rolled back. Holding no bytes, it can
// be removed without losing anything.
void dispose_tree(const std::string& directory, const std::string& expected_token, const Nodes& nodes,
                  const CrashHook& hook, bool sweep_unrecorded_empty = false);
void retire_record(const std::string& root, const std::string& record_directory, const std::string& record_token,
                   const std::string& directory_token, const CrashHook& hook, const std::string& crash_name);

}  // namespace dtf::managed_zip
