#include "services/updates/update_guard.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/foundation/logger.h"
#include "core/foundation/string_util.h"
#include "platform/files/json_file.h"
#include "settings/document/rip_settings.h"

namespace dtf {
namespace {

constexpr std::uint64_t kLatchDocumentCap = 65536;
constexpr const char* kLatchFileName = "mandatory_update_latch.json";
// Where the operator downloads an installer by hand when the service says so.
constexpr const char* kManualDownloadPage = "https://zuvra.app/download";

// Pieces between separators; a trailing separator adds no empty piece.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == separator) {
      pieces.push_back(std::move(current));
      current.clear();
    } else {
      current += text[i];
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

bool all_digits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct ParsedVersion {
  bool valid = true;
  std::string normalized;
  std::vector<std::int64_t> core;
  std::vector<std::string> prerelease;
  std::vector<bool> prerelease_numeric;
};

ParsedVersion parse_version_string(const std::string& input) {
  ParsedVersion parsed;
  std::string text = trim_copy(input);
  parsed.normalized = lower_ascii(text);
  if (text.empty()) {
    parsed.valid = false;
    parsed.core.push_back(0);
    return parsed;
  }
  if (const std::size_t plus = text.find('+'); plus != std::string::npos) text.resize(plus);
  std::string core_part = text;
  std::string prerelease_part;
  if (const std::size_t dash = text.find('-'); dash != std::string::npos) {
    core_part = text.substr(0, dash);
    prerelease_part = text.substr(dash + 1);
  }
  for (const std::string& piece : split(core_part, '.')) {
    const std::size_t significant = piece.find_first_not_of('0');
    const std::string digits = significant == std::string::npos ? "0" : piece.substr(significant);
    if (!all_digits(piece) || digits.size() > 10 || std::stoll(digits) > 2147483647) {
      parsed.valid = false;
      parsed.core.push_back(0);
    } else {
      parsed.core.push_back(std::stoll(digits));
    }
  }
  if (parsed.core.empty()) {
    parsed.valid = false;
    parsed.core.push_back(0);
  }
  for (const std::string& piece : split(prerelease_part, '.')) {
    if (piece.empty()) continue;
    const bool numeric = all_digits(piece);
    parsed.prerelease_numeric.push_back(numeric);
    parsed.prerelease.push_back(numeric ? piece : lower_ascii(piece));
  }
  return parsed;
}

int compare_bytes(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare_numeric_identifiers(std::string a, std::string b) {
  const auto strip = [](std::string& s) {
    const std::size_t first = s.find_first_not_of('0');
    s = first == std::string::npos ? "0" : s.substr(first);
  };
  strip(a);
  strip(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return compare_bytes(a, b);
}

std::string read_string(const nlohmann::json& document, const char* key) {
  const auto it = document.find(key);
  return it != document.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool read_bool(const nlohmann::json& document, const char* key) {
  const auto it = document.find(key);
  if (it == document.end() || it->is_null()) return false;
  return it->get<bool>();  // another JSON type throws: the document is refused
}

std::string default_latch_path() {
  try {
    const std::string settings = RipSettings::settings_path();
    if (settings.empty()) return {};
    return (std::filesystem::u8path(settings).parent_path() / kLatchFileName).string();
  } catch (...) {
    return {};
  }
}

UpdateCheckResult unavailable_check(const UpdateCheckRequest&) {
  UpdateCheckResult result;
  result.error = kNoUpdateServiceError;
  return result;
}

}  // namespace

int compare_version_strings(const std::string& a, const std::string& b) {
  const ParsedVersion left = parse_version_string(a);
  const ParsedVersion right = parse_version_string(b);
  if (left.valid != right.valid) return left.valid ? 1 : -1;
  if (!left.valid) return compare_bytes(left.normalized, right.normalized);
  const std::size_t parts = std::max(left.core.size(), right.core.size());
  for (std::size_t i = 0; i < parts; ++i) {
    const std::int64_t l = i < left.core.size() ? left.core[i] : 0;
    const std::int64_t r = i < right.core.size() ? right.core[i] : 0;
    if (l != r) return l < r ? -1 : 1;
  }
  if (left.prerelease.empty() != right.prerelease.empty()) return left.prerelease.empty() ? 1 : -1;
  const std::size_t shared = std::min(left.prerelease.size(), right.prerelease.size());
  for (std::size_t i = 0; i < shared; ++i) {
    int c = 0;
    if (left.prerelease_numeric[i] && right.prerelease_numeric[i]) {
      c = compare_numeric_identifiers(left.prerelease[i], right.prerelease[i]);
    } else if (left.prerelease_numeric[i] != right.prerelease_numeric[i]) {
      c = left.prerelease_numeric[i] ? -1 : 1;
    } else {
      c = compare_bytes(left.prerelease[i], right.prerelease[i]);
    }
    if (c != 0) return c;
  }
  if (left.prerelease.size() != right.prerelease.size()) return left.prerelease.size() < right.prerelease.size() ? -1 : 1;
  return 0;
}

bool is_same_version_rebuild_stale(const std::string& current_version, const std::string& current_build_id,
                                   const std::string& latest_version, const std::string& latest_build_id) {
  if (!parse_version_string(current_version).valid || !parse_version_string(latest_version).valid) return false;
  if (compare_version_strings(current_version, latest_version) != 0) return false;
  return trim_copy(current_build_id) != trim_copy(latest_build_id);
}

UpdateDecision decide_update_policy(const UpdateDecisionInput& input) {
  UpdateDecision decision;
  if (!input.check_succeeded) {
    decision.message = "Update check unavailable.";
    return decision;
  }
  const bool rebuild = is_same_version_rebuild_stale(input.current_version, input.current_build_id,
                                                     input.latest_version, input.latest_build_id);
  const bool newer = compare_version_strings(input.latest_version, input.current_version) == 1;
  const bool offered = (newer || rebuild) && input.update_available;
  decision.update_available = offered;
  decision.same_version_rebuild = rebuild && input.update_available;
  if (!offered) {
    decision.message = "No update available.";
    return decision;
  }
  decision.kind = input.mandatory ? UpdateDecisionKind::mandatory : UpdateDecisionKind::optional;
  if (rebuild) {
    decision.message =
        input.mandatory ? "A newer build of this version is required." : "A newer build of this version is available.";
  } else {
    decision.message = input.mandatory ? "A mandatory update is required." : "An update is available.";
  }
  return decision;
}

UpdateManager::UpdateManager(CheckFunction check, std::string latch_path)
    : app_version_(current_app_version_info()), check_fetcher_(std::move(check)) {
  if (!latch_path.empty()) {
    latch_path_ = std::move(latch_path);
  } else if (!check_fetcher_) {
    latch_path_ = default_latch_path();
  }
  // Without an update service every check answers "unavailable": a defined
  // verdict that never refuses, never an empty-function error.
  if (!check_fetcher_) check_fetcher_ = unavailable_check;
  load_persisted_mandatory_latch();
}

UpdateCheckResult UpdateManager::fetch_check_result() const {
  UpdateCheckRequest request;
  request.current_version = app_version_.version;
  request.channel = app_version_.channel;
  request.platform = app_version_.platform;
  request.arch = app_version_.arch;
  request.build_id = app_version_.build_id;
  request.distribution_mode = "unknown";
  return check_fetcher_(request);
}

UpdateDeadlineStatus UpdateManager::deadline_status() const {
  UpdateDeadlineStatus status;
  if (grace_active_) {
    status.active = true;
    status.mandatory = true;
    status.active_usage_seconds = active_usage_seconds_;
    status.latest_version = latest_version_;
    status.latest_build_id = latest_build_id_;
    if (active_usage_seconds_ >= kMandatoryUpdateGraceSeconds) {
      status.stage = 4;
    } else {
      status.remaining_seconds = kMandatoryUpdateGraceSeconds - active_usage_seconds_;
      status.stage = active_usage_seconds_ >= 82800 ? 3 : (active_usage_seconds_ >= 72000 ? 2 : 1);
    }
  } else if (has_last_result_ && last_result_.request_ok && last_result_.update_available) {
    status.active = true;
    status.mandatory = last_result_.mandatory;
    status.stage = 1;
    status.latest_version = last_result_.latest_version;
    status.latest_build_id = last_result_.latest_build_id;
  }
  return status;
}

UpdateGuardResult UpdateManager::evaluate_from_result(const UpdateCheckResult& result, bool fresh_check) const {
  UpdateGuardResult verdict;
  verdict.check = result;
  verdict.deadline = deadline_status();
  if (result.request_ok) {
    if (!result.update_available) {
      verdict.deadline = {};
    } else if (!verdict.deadline.active) {
      verdict.deadline.active = true;
      verdict.deadline.mandatory = result.mandatory;
      verdict.deadline.stage = 1;
      verdict.deadline.latest_version = result.latest_version;
      verdict.deadline.latest_build_id = result.latest_build_id;
    }
  }
  verdict.policy = decide_update_policy({result.request_ok, result.update_available, result.mandatory,
                                         app_version_.version, app_version_.build_id, result.latest_version,
                                         result.latest_build_id});
  if (!result.request_ok) {
    verdict.state = 3;
    verdict.message = verdict.deadline.active ? "Update check unavailable; the saved update deadline is preserved."
                                              : "Update check unavailable.";
  } else if (!result.update_available) {
    verdict.message = "No update available.";
  } else if (result.mandatory) {
    if (fresh_check && verdict.deadline.stage == 4) {
      verdict.allowed = false;
      verdict.state = 2;
      verdict.message = "The mandatory update grace period has expired.";
    } else {
      verdict.state = 1;
      verdict.message = "A mandatory update is available; active-use grace remains.";
    }
  } else {
    verdict.state = 1;
    verdict.message = verdict.policy.message.empty() ? "An update is available." : verdict.policy.message;
  }
  return verdict;
}

UpdateGuardResult UpdateManager::observe_check_result(const UpdateCheckResult& result) {
  if (result.request_ok) {
    if (result.update_available && result.mandatory) {
      if (!grace_active_) {
        grace_active_ = true;
        active_usage_seconds_ = 0;
      }
      latest_version_ = result.latest_version;
      latest_build_id_ = result.latest_build_id;
      mandatory_latched_ = false;
    } else {
      clear_mandatory_grace();
    }
  }
  UpdateGuardResult verdict = evaluate_from_result(result, true);
  if (result.request_ok) {
    mandatory_latched_ = verdict.state == 2;
    persist_mandatory_latch();
  }
  cached_guard_ = verdict;
  has_cached_guard_ = true;
  if (result.request_ok || !has_last_result_) {
    last_result_ = result;
    has_last_result_ = true;
  }
  return verdict;
}

UpdateGuardResult UpdateManager::refresh_and_evaluate() { return observe_check_result(fetch_check_result()); }

UpdateGuardResult UpdateManager::evaluate_cached() const {
  if (has_cached_guard_) return cached_guard_;
  if (has_last_result_) return evaluate_from_result(last_result_, false);
  UpdateGuardResult verdict;
  verdict.policy.message = "No update available.";
  verdict.message = "No update available.";
  verdict.deadline = deadline_status();
  if (verdict.deadline.active) {
    verdict.state = 3;
    verdict.message = "Saved update deadline is waiting for an online confirmation.";
  }
  return verdict;
}

void UpdateManager::record_active_usage(std::uint64_t seconds) {
  if (seconds == 0 || !grace_active_ || active_usage_seconds_ >= kMandatoryUpdateGraceSeconds) return;
  active_usage_seconds_ += std::min(seconds, kMandatoryUpdateGraceSeconds - active_usage_seconds_);
  mandatory_latched_ = false;
  persist_mandatory_latch();
  if (has_cached_guard_) {
    if (cached_guard_.check.request_ok) {
      cached_guard_ = evaluate_from_result(cached_guard_.check, false);
    } else {
      cached_guard_.deadline = deadline_status();
    }
  }
}

void UpdateManager::clear_mandatory_grace() {
  mandatory_latched_ = false;
  grace_active_ = false;
  active_usage_seconds_ = 0;
  latest_version_.clear();
  latest_build_id_.clear();
}

std::string UpdateManager::current_status_text() const {
  if (!has_cached_guard_ && !has_last_result_ && !grace_active_) return "Update check not started.";
  const UpdateGuardResult verdict = evaluate_cached();
  if (verdict.check.request_ok) {
    std::string text = verdict.message.empty() ? "No update available." : verdict.message;
    if (verdict.check.update_available) {
      text += " Latest: " + verdict.check.latest_version;
      if (!verdict.check.latest_build_id.empty()) text += " (" + verdict.check.latest_build_id + ")";
    }
    return text;
  }
  if (verdict.check.error.empty()) return verdict.message.empty() ? "Update check unavailable." : verdict.message;
  return "Update check unavailable: " + verdict.check.error;
}

std::optional<UpdateCheckResult> UpdateManager::last_result() const {
  if (!has_last_result_) return std::nullopt;
  return last_result_;
}

bool UpdateManager::app_scope_matches(const AppVersionInfo& other) const {
  return other.version == app_version_.version && other.build_id == app_version_.build_id &&
         other.channel == app_version_.channel && other.platform == app_version_.platform &&
         other.arch == app_version_.arch;
}

void UpdateManager::load_persisted_mandatory_latch() {
  clear_mandatory_grace();
  if (latch_path_.empty()) return;
  nlohmann::json document;
  std::string error;
  bool not_found = false;
  if (!parse_json_file_bounded(latch_path_, kLatchDocumentCap, document, &error, &not_found)) {
    if (!not_found) {
      Logger::instance().log(LogLevel::ERROR, "UpdateManager: ignoring mandatory latch state '", latch_path_,
                             "': ", error);
    }
    return;
  }
  if (!document.is_object()) return;
  try {
    AppVersionInfo stored;
    stored.version = read_string(document, "current_version");
    stored.build_id = read_string(document, "current_build_id");
    stored.channel = read_string(document, "channel");
    stored.platform = read_string(document, "platform");
    stored.arch = read_string(document, "arch");
    // A latch of another build does not carry over: an installed update
    // starts without a grace.
    if (!app_scope_matches(stored)) return;
    std::int64_t schema = 1;
    if (const auto it = document.find("schema_version"); it != document.end() && it->is_number_integer()) {
      schema = it->get<std::int64_t>();
    }
    if (schema < 2) {
      if (read_bool(document, "mandatory_latched")) {
        grace_active_ = true;
        active_usage_seconds_ = kMandatoryUpdateGraceSeconds;
        mandatory_latched_ = true;
      }
      return;
    }
    grace_active_ = read_bool(document, "grace_active");
    const auto usage = document.find("active_usage_seconds");
    active_usage_seconds_ = usage != document.end() && usage->is_number_unsigned()
                                ? std::min(usage->get<std::uint64_t>(), kMandatoryUpdateGraceSeconds)
                                : 0;
    latest_version_ = read_string(document, "latest_version");
    latest_build_id_ = read_string(document, "latest_build_id");
    mandatory_latched_ = grace_active_ && active_usage_seconds_ >= kMandatoryUpdateGraceSeconds &&
                         read_bool(document, "mandatory_latched");
  } catch (const std::exception& e) {
    Logger::instance().log(LogLevel::ERROR, "UpdateManager: ignoring mandatory latch state '", latch_path_, "': ",
                           e.what());
    clear_mandatory_grace();
  }
}

void UpdateManager::persist_mandatory_latch() const {
  if (latch_path_.empty()) return;
  nlohmann::json document = {
      {"active_usage_seconds", active_usage_seconds_},
      {"arch", app_version_.arch},
      {"channel", app_version_.channel},
      {"current_build_id", app_version_.build_id},
      {"current_version", app_version_.version},
      {"grace_active", grace_active_},
      {"latest_build_id", latest_build_id_},
      {"latest_version", latest_version_},
      {"mandatory_latched", mandatory_latched_},
      {"platform", app_version_.platform},
      {"schema_version", 2},
  };
  std::string error;
  try {
    if (!write_json_file_atomic(latch_path_, document, 2, &error)) {
      Logger::instance().log(LogLevel::ERROR, "UpdateManager: cannot save mandatory latch state '", latch_path_,
                             "': ", error);
    }
  } catch (const std::exception& e) {
    Logger::instance().log(LogLevel::ERROR, "UpdateManager: cannot save mandatory latch state '", latch_path_,
                           "': ", e.what());
  }
}

std::string format_update_guard_headline(const UpdateGuardResult& guard, UiLanguage language) {
  if (guard.check.manual_download_required) {
    return ui_text(UiTextKey::UpdateStatusManualDownloadRequired, language) + "\n" + kManualDownloadPage;
  }
  switch (guard.state) {
    case 1:
      if (guard.deadline.mandatory) return ui_text(UiTextKey::UpdateStatusMandatoryGraceAvailable, language);
      return ui_text(guard.policy.same_version_rebuild ? UiTextKey::UpdateStatusOptionalBuildAvailable
                                                       : UiTextKey::UpdateStatusOptionalAvailable,
                     language);
    case 2:
      return ui_text(guard.policy.same_version_rebuild ? UiTextKey::UpdateStatusMandatoryBuildRequired
                                                       : UiTextKey::UpdateStatusMandatoryRequired,
                     language);
    case 3:
      return ui_text(UiTextKey::UpdateStatusCheckUnavailable, language);
    default:
      return ui_text(UiTextKey::UpdateStatusNoUpdate, language);
  }
}

}  // namespace dtf
