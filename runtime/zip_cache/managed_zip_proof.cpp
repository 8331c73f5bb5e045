#include "runtime/zip_cache/managed_zip_proof.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/files/source_file_version.h"
#include "runtime/zip_cache/managed_zip_storage.h"
#include "settings/pair/durable_storage.h"

namespace dtf::managed_zip {

namespace fs = std::filesystem;

namespace {

// Every entry below `directory` (links listed, not followed), with its
// '/'-separated path relative to it and whether it is a real directory.
struct WalkedEntry {
  std::string relative;
  std::string path;
};

std::vector<WalkedEntry> walk(const std::string& directory) {
  std::vector<WalkedEntry> entries;
  for (auto it = fs::recursive_directory_iterator(directory); it != fs::recursive_directory_iterator(); ++it) {
    entries.push_back({it->path().lexically_relative(directory).generic_string(), it->path().string()});
  }
  return entries;
}

}  // namespace

void fail(const std::string& text) { throw std::runtime_error(text); }

void crash_point(const CrashHook& hook, const std::string& name) {
  if (hook) hook(name);
}

bool entry_exists(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  fail(std::string("Cannot inspect managed ZIP recovery entry: ") + std::strerror(errno));
}

bool has_identity(const std::string& path, bool directory, const std::string& expected) {
  try {
    return managed_zip_storage::identity(path, directory) == expected;
  } catch (const std::runtime_error&) {
    return false;
  }
}

std::string sibling_slot(const std::string& path, const std::string& suffix) {
  const fs::path p(path);
  return (p.parent_path() / (p.filename().string() + suffix)).string();
}

std::string reserve_private_slot(const std::string& path) {
  if (!nesting_storage::create_private_directory(path)) {
    fail("An earlier or unknown ZIP recovery object occupies '" + path +
         "'. It was retained; no additional temporary directory was created. Send a diagnostic report before "
         "removing recovery data.");
  }
  return path;
}

std::string relative(const std::string& text, bool leaf_only) {
  const fs::path p(text);
  if (text.empty() || text.find('\\') != std::string::npos || text.find(':') != std::string::npos ||
      p.has_root_name() || p.has_root_directory() || p.lexically_normal().generic_string() != text) {
    fail("Managed ZIP recovery path is not a normalized relative path.");
  }
  std::size_t components = 0;
  for (const fs::path& part : p) {
    const std::string name = part.string();
    if (name.empty() || name == "." || name == "..") fail("Unsafe managed ZIP recovery path.");
    ++components;
  }
  if (text.back() == '/') fail("Unsafe managed ZIP recovery path.");
  if (leaf_only && components != 1) fail("Managed ZIP recovery sibling is not a leaf name.");
  return text;
}

std::string version(const std::string& path) {
  SourceFileVersion captured;
  std::string error;
  if (!capture_source_file_version(path, captured, &error)) fail(error);
  return captured.token;
}

void remove_file(const std::string& path, const std::string& expected_token, const std::string& expected_version) {
  if (!entry_exists(path)) return;
  if (!has_identity(path, false, expected_token)) fail("Managed ZIP file identity changed; it was retained.");
  const std::string captured = managed_zip_storage::capture_owned_version(path, expected_token);
  if (!expected_version.empty() && expected_version != captured) {
    fail("Managed ZIP file contents changed; it was retained.");
  }
  std::string reason;
  if (!remove_source_file_version(path, captured, &reason, {}, {}, nullptr)) fail(reason);
}

void verify_tree(const std::string& directory, const std::string& expected_token, const Nodes& nodes) {
  if (!has_identity(directory, true, expected_token)) fail("Managed ZIP directory identity changed.");
  std::size_t met = 0;
  for (const WalkedEntry& entry : walk(directory)) {
    const auto node = nodes.find(entry.relative);
    if (node == nodes.end()) fail("Unknown file was found in managed ZIP recovery; it was retained.");
    if (!has_identity(entry.path, node->second.directory, node->second.id)) {
      fail("A managed ZIP entry was replaced; it was retained.");
    }
    if (!node->second.version.empty() && version(entry.path) != node->second.version) {
      fail("A managed ZIP entry was changed; it was retained.");
    }
    ++met;
  }
  if (met != nodes.size()) fail("Managed ZIP prepared files are missing.");
}

void dispose_tree(const std::string& directory, const std::string& expected_token, const Nodes& nodes,
                  const CrashHook& hook, bool sweep_unrecorded_empty) {
  if (!entry_exists(directory)) return;
  if (!has_identity(directory, true, expected_token)) {
    fail("Managed ZIP cleanup directory was replaced; it was retained at '" + directory + "'.");
  }
  std::set<std::string> retained;
  std::string first_failure;
  const auto retain = [&](const std::string& rel, const std::string& text) {
    retained.insert(rel);
    if (first_failure.empty()) first_failure = text;
  };
  std::vector<std::pair<std::string, bool>> unrecorded;  // relative path, is a folder
  for (const WalkedEntry& entry : walk(directory)) {
    const auto node = nodes.find(entry.relative);
    if (node == nodes.end()) {
      struct stat st {};
      const bool known = ::lstat(entry.path.c_str(), &st) == 0;
      if (sweep_unrecorded_empty && known && (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && st.st_size == 0))) {
        unrecorded.emplace_back(entry.relative, S_ISDIR(st.st_mode));
        continue;
      }
      retain(entry.relative, "Unknown ZIP recovery entry was retained: " + entry.relative);
      continue;
    }
    try {
      if (managed_zip_storage::identity(entry.path, node->second.directory) != node->second.id) {
        retain(entry.relative, "Replaced ZIP recovery entry was retained: " + entry.relative);
      } else if (!node->second.version.empty() && version(entry.path) != node->second.version) {
        retain(entry.relative, "Changed ZIP recovery entry was retained: " + entry.relative);
      }
    } catch (const std::exception& e) {
      retain(entry.relative, e.what());
    }
  }
  // Unrecorded empty objects go with the recorded ones, deepest first.
  Nodes sweep;
  for (const auto& [rel, folder] : unrecorded) sweep[rel] = Node{folder, "", ""};
  std::vector<std::pair<std::string, const Node*>> doomed;
  for (const auto& [rel, node] : sweep) doomed.emplace_back(rel, &node);
  for (const auto& [rel, node] : nodes) {
    const bool kept = std::any_of(retained.begin(), retained.end(), [&rel = rel](const std::string& r) {
      return rel == r || rel.rfind(r + "/", 0) == 0;
    });
    if (!kept) doomed.emplace_back(rel, &node);
  }
  // Longest paths first, so every entry goes before its parent directory.
  std::stable_sort(doomed.begin(), doomed.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [rel, node] : doomed) {
    const std::string path = (fs::path(directory) / relative(rel, false)).string();
    try {
      if (!entry_exists(path)) continue;
      if (node->id.empty()) {
        struct stat st {};
        const bool still_empty = ::lstat(path.c_str(), &st) == 0 &&
                                 (node->directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode) && st.st_size == 0);
        if (!still_empty || (node->directory ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) != 0) {
          fail("Unknown ZIP recovery entry was retained: " + rel);
        }
        nesting_storage::sync_parent(path);
      } else if (node->directory) {
        managed_zip_storage::remove_empty_directory(path, node->id);
      } else {
        remove_file(path, node->id, node->version);
      }
      crash_point(hook, "after_cleanup_entry");
    } catch (const std::exception& e) {
      if (first_failure.empty()) first_failure = e.what();
    }
  }
  if (!first_failure.empty()) fail(first_failure + " Recovery files remain at '" + directory + "'.");
  managed_zip_storage::remove_empty_directory(directory, expected_token);
}

void retire_record(const std::string& root, const std::string& record_directory, const std::string& record_token,
                   const std::string& directory_token, const CrashHook& hook, const std::string& crash_name) {
  if (fs::path(record_directory).parent_path() != fs::path(root)) fail("ZIP journal retirement is outside its cache.");
  const std::string record = (fs::path(record_directory) / "record").string();
  if (!has_identity(record_directory, true, directory_token) || !has_identity(record, false, record_token)) {
    fail("ZIP journal retirement identity changed; record retained at '" + record_directory + "'.");
  }
  for (const auto& entry : fs::directory_iterator(record_directory)) {
    if (entry.path() != fs::path(record)) {
      fail("Unknown journal-envelope entry retained at '" + record_directory + "'.");
    }
  }
  const std::string retired = sibling_slot(record_directory, ".retired");
  managed_zip_storage::claim(record_directory, retired, directory_token, true);
  crash_point(hook, crash_name);
  try {
    remove_file((fs::path(retired) / "record").string(), record_token, "");
    managed_zip_storage::remove_empty_directory(retired, directory_token);
  } catch (const std::exception& e) {
    fail("Completed ZIP journal metadata remains at '" + retired + "': " + e.what());
  }
}

}  // namespace dtf::managed_zip
