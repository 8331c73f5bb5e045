#pragma once

// The release notes shipped next to the executable ("release_notes.json"),
// shown by What's New for the running build: a version, a build id, and a
// title and body that are each one text or one text per language. Strict
// about encoding and required fields, lenient about languages. Nothing here
// throws; every refusal is a sentence.

#include <string>

#include "services/updates/update_guard.h"
#include "settings/ui_text/ui_language.h"

namespace dtf {

inline constexpr std::uint64_t kReleaseNotesMaxBytes = 1048576;

struct ReleaseNotesLocalizedText {
  std::string default_text;
  std::string en;
  std::string ru;
  std::string fr;
  std::string es;
  std::string zh;

  bool empty() const;
};

struct ReleaseNotesDocument {
  std::int32_t schema_version = 1;
  std::string version;
  std::string build_id;
  ReleaseNotesLocalizedText title;
  ReleaseNotesLocalizedText body;
};

// True when `json_text` is a valid document; `reason` (when given) names
// the first problem otherwise.
bool parse_release_notes_document_json(const std::string& json_text, ReleaseNotesDocument& document,
                                       std::string* reason);
// True when the file (at most 1 MiB) holds a valid document. A missing file
// is reported without a log line; other failures are logged.
bool load_release_notes_document_from_file(const std::string& path, ReleaseNotesDocument& document,
                                           std::string* reason);
// The document names exactly the running version and build.
bool release_notes_matches_app_build(const ReleaseNotesDocument& document, const AppVersionInfo& app);
// The text for the language, else English, the default text, the other
// languages, and Russian as the last resort.
std::string select_release_notes_text(const ReleaseNotesLocalizedText& text, UiLanguage language);

}  // namespace dtf
