#include "settings/pair/pair_commit_format.h"

#include <string_view>

namespace dtf::nesting_storage {

namespace {

using json = nlohmann::json;

bool is_version_one(const json& object) {
  const auto it = object.find("version");
  return it != object.end() && it->is_number_integer() && it->get<std::int64_t>() == 1;
}

bool is_staging_folder_name(const std::string& name) {
  constexpr std::string_view kPrefix = ".zuvra-nesting-";
  if (name.size() != kPrefix.size() + 32 || name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  return name.find_first_not_of("0123456789abcdef", kPrefix.size()) == std::string::npos;
}

bool is_pair_array(const json& state, const char* member) {
  const auto it = state.find(member);
  return it != state.end() && it->is_array() && it->size() == 2;
}

}  // namespace

std::string anchor_text(const std::string& staging_name, const std::string& stage) {
  return json{{"directory", staging_name}, {"stage", stage}, {"version", 1}}.dump();
}

std::string journal_text(const json& state) { return state.dump(); }

bool is_anchor_object(const json& value) {
  if (!value.is_object() || value.size() != 3 || !is_version_one(value)) return false;
  const auto directory = value.find("directory");
  const auto stage = value.find("stage");
  return directory != value.end() && directory->is_string() && stage != value.end() &&
         (*stage == "allocating" || *stage == "active");
}

std::optional<std::string> journal_document(const json& state, const char* member, std::size_t index) {
  const json& entry = state.at(member).at(index);
  if (entry.is_null()) return std::nullopt;
  return entry.get<std::string>();
}

void validate_pair_document(const std::optional<std::string>& document) {
  if (!document) return;
  if (document->size() > kDocumentCapBytes || !json::parse(*document).is_object()) {
    fail("Settings pair contains an invalid or oversized document.");
  }
}

std::optional<Journal> journal(const fs::path& folder) {
  const std::optional<std::string> anchor_bytes = read_document(folder / kAnchorName, kAnchorCapBytes);
  if (!anchor_bytes) return std::nullopt;
  const json anchor = json::parse(*anchor_bytes);
  if (!is_anchor_object(anchor)) fail("Invalid settings-pair recovery anchor.");

  const std::string& staging_name = anchor["directory"].get_ref<const std::string&>();
  if (!is_staging_folder_name(staging_name)) fail("Invalid settings-pair recovery directory identity.");
  Journal result;
  result.staging = folder / staging_name;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(result.staging, ec))) {
    fail("Settings recovery directory is missing or is a link.");
  }
  result.anchor_stage = anchor["stage"].get<std::string>();
  if (result.anchor_stage == "allocating") {
    result.state = json{{"stage", "allocating"}};
    return result;
  }

  const std::optional<std::string> journal_bytes = read_document(result.staging / kJournalName, kJournalCapBytes);
  if (!journal_bytes) fail("Settings-pair recovery journal is missing.");
  json state = json::parse(*journal_bytes);
  const bool schema_ok = state.is_object() && state.size() == 4 && is_version_one(state) && state.contains("stage") &&
                         (state["stage"] == "prepared" || state["stage"] == "committed") &&
                         is_pair_array(state, "old") && is_pair_array(state, "next");
  if (!schema_ok) fail("Settings-pair recovery journal has an invalid schema.");
  for (std::size_t i = 0; i < 2; ++i) {
    if (!state["next"][i].is_string() || !(state["old"][i].is_string() || state["old"][i].is_null())) {
      fail("Invalid settings recovery payload type.");
    }
  }
  for (const char* member : {"next", "old"}) {
    for (std::size_t i = 0; i < 2; ++i) validate_pair_document(journal_document(state, member, i));
  }
  result.state = std::move(state);
  return result;
}

}  // namespace dtf::nesting_storage
