#pragma once

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "settings/pair/durable_storage.h"

namespace dtf::nesting_storage {

// On-disk layout of a settings pair commit in settings folder D, staging
// folder S (".zuvra-nesting-" + 32 hex digits) and document i:
//   D/.zuvra-nesting-pair.json      anchor {"directory":S,"stage":...,"version":1}
//   D/S/new<i>                      the new document as its writer made it
//   D/S/state.json                  journal {"next":[..],"old":[..],"stage":..,"version":1}
//   D/S/old<i>                      the previous live document, moved aside
//   D/S/discard<i>                  a published new document moved aside by a roll back
//   D/S.metadata<i>[-data|-clone]   publication candidate and its staging names
// Anchor and journal are compact JSON; recovery compares files byte for
// byte with fresh serialisations, so that exact form is part of the format.
//
// Commit states: no anchor (idle); anchor "allocating" (staging being
// filled, no live file touched); anchor "active" with journal "prepared"
// (live files in transition, the old documents authoritative); anchor
// "active" with journal "committed" (new pair published and verified).

// Document 0 and 1 of a pair, in the order every part of the commit uses.
inline constexpr std::array<const char*, 2> kPairDocumentNames = {"settings.json", "hotfolder_settings.json"};

inline constexpr const char* kAnchorName = ".zuvra-nesting-pair.json";
inline constexpr const char* kJournalName = "state.json";
inline constexpr std::uint64_t kAnchorCapBytes = 4096;

// What the anchor and journal of a folder record.
struct Journal {
  fs::path staging;      // D/S
  nlohmann::json state;  // the journal; for an allocating anchor only {"stage":"allocating"}
  std::string anchor_stage;
};

// Empty when D has no anchor; throws for an invalid anchor or journal.
std::optional<Journal> journal(const fs::path& folder);

// The compact texts written for an anchor and a journal.
std::string anchor_text(const std::string& staging_name, const std::string& stage);
std::string journal_text(const nlohmann::json& state);

// An object of exactly "directory" (string), "stage" ("allocating" or
// "active") and "version" 1.
bool is_anchor_object(const nlohmann::json& value);

// The document text at `index` of the journal's "old" or "next" array, or
// empty for null.
std::optional<std::string> journal_document(const nlohmann::json& state, const char* member, std::size_t index);

// A pair document: at most 1 MiB and a JSON object. Parse errors propagate
// as the JSON library reports them.
void validate_pair_document(const std::optional<std::string>& document);

}  // namespace dtf::nesting_storage
