#include "runtime/workspace/source_identity_capture.h"

#include <filesystem>

namespace dtf::gui::runtime {
namespace {

// Separators unified and ASCII letters folded, so /Hot/A.PNG and
// /hot/a.png name one source. Bytes of multi-byte characters pass unchanged.
std::string source_path_compare_key(const std::string& path) {
  if (path.empty()) return {};
  std::string key = normalize_product_gui_source_path_utf8(path);
  for (char& c : key) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

}  // namespace

std::string normalize_product_gui_source_path_utf8(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

SourceIdentitySnapshot capture_product_gui_source_identity(const std::string& path) {
  SourceIdentitySnapshot snapshot;
  if (path.empty()) return snapshot;
  snapshot.source_backed = true;
  snapshot.normalized_path = normalize_product_gui_source_path_utf8(path);
  const SourceIdentityObserved observed = probe_source_identity(snapshot.normalized_path, HotFolderSourceKind::image_file);
  snapshot.size_bytes = observed.size_bytes;
  snapshot.last_write_unix_seconds = observed.last_write_unix_seconds;
  snapshot.fingerprint = observed.fingerprint;
  if (observed.content_signature_available) snapshot.content_signature = observed.content_signature;
  return snapshot;
}

bool product_gui_source_identity_matches(const SourceIdentitySnapshot& a, const SourceIdentitySnapshot& b) {
  if (!a.source_backed || !b.source_backed || a.kind != b.kind) return false;
  const std::string key = source_path_compare_key(a.normalized_path);
  if (!key.empty() && key == source_path_compare_key(b.normalized_path)) return true;
  if (!a.fingerprint.empty() && a.fingerprint == b.fingerprint) return true;
  return !a.content_signature.empty() && a.content_signature == b.content_signature && a.size_bytes == b.size_bytes &&
         a.last_write_unix_seconds == b.last_write_unix_seconds;
}

SourceIdentitySnapshot product_gui_source_identity_from_hotfolder_ready(const HotFolderReadyFile& ready) {
  SourceIdentitySnapshot snapshot;
  snapshot.source_backed = true;
  snapshot.kind = ready.kind;
  snapshot.normalized_path =
      !ready.normalized_path.empty() ? ready.normalized_path : normalize_product_gui_source_path_utf8(ready.source_path);
  snapshot.size_bytes = ready.size_bytes;
  snapshot.last_write_unix_seconds = ready.last_write_unix_seconds;
  snapshot.content_signature = ready.content_signature;
  snapshot.fingerprint = ready.archive_fingerprint;
  snapshot.native_source_version = ready.native_source_version;
  return snapshot;
}

}  // namespace dtf::gui::runtime
