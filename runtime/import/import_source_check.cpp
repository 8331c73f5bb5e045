#include "runtime/import/import_source_check.h"

#include <exception>
#include <string>

#include "imaging/sources/image_loader.h"
#include "imaging/sources/image_meta_probe.h"
#include "platform/files/source_file_version.h"

namespace dtf::gui::runtime {
namespace {

constexpr const char* kUnavailable = "Source is unavailable; restore file/disk access and import it again.";

// An image whose metadata cannot be read would only ever show "Loading...".
std::string image_refusal(const std::string& path) {
  try {
    const ProbedImageMeta meta = ImageMetaProbe::probe(path, 0);
    if (meta.width == 0 || meta.height == 0) return "Could not read this image; this source was not added. It has no pixels.";
    return {};
  } catch (const std::exception& e) {
    return std::string("Could not read this image; this source was not added. ") + e.what();
  } catch (...) {
    return "Could not read this image; this source was not added.";
  }
}

}  // namespace

void check_file_import_group(FileImportGroup& group, const std::atomic<bool>* cancel) {
  const std::string& path = group.source_path;
  const SourceIdentityObserved observed = probe_source_identity(path, HotFolderSourceKind::image_file);
  if (!observed.probe_error.empty()) {
    group.error = std::string(kUnavailable) + " " + observed.probe_error;
  } else if (!observed.exists) {
    group.error = kUnavailable;
  } else if (!ImageLoader::is_pdf_file(path)) {  // a PDF was opened to count its pages
    group.error = image_refusal(path);
  }
  if (!group.error.empty()) {
    group.specs.clear();
    return;
  }

  SourceFileVersion version;
  std::string reason;
  if (!capture_source_file_version(normalize_path_utf8(path), version, &reason, cancel)) {
    group.error = "Could not read this source; this source was not added. " + reason;
  } else if (version.size_bytes != observed.size_bytes ||
             version.last_write_unix_seconds != observed.last_write_unix_seconds) {
    // Written to between the two reads: neither record describes what
    // would be printed.
    group.error = "Source changed while it was being read; this source was not added. Import it again once it is complete.";
  }
  if (!group.error.empty()) {
    group.specs.clear();
    return;
  }

  SourceIdentitySnapshot identity;
  identity.source_backed = true;
  identity.kind = HotFolderSourceKind::image_file;
  identity.normalized_path = normalize_path_utf8(path);
  identity.size_bytes = observed.size_bytes;
  identity.last_write_unix_seconds = observed.last_write_unix_seconds;
  identity.fingerprint = observed.fingerprint;
  if (observed.content_signature_available) identity.content_signature = observed.content_signature;
  identity.native_source_version = version.token;
  for (FileImportSpec& spec : group.specs) spec.source_identity = identity;
}

}  // namespace dtf::gui::runtime
