#pragma once

// The update verdict behind every "may this output action run" question:
// the update check records, the policy that reads a check, and the update
// manager that keeps the last result and enforces a mandatory update with a
// grace measured in seconds of active use (86,400: a day of use), persisted
// in a small latch document bound to the build that wrote it.
//
// This build has no update service: a manager built without a check
// function answers every check "unavailable", which never refuses anything.
// A check function can be injected (tests, a future update client).
//
// The manager has no locks; its owner serialises calls
// (runtime/service/update_sessions.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "services/updates/app_version.h"
#include "settings/ui_text/ui_language.h"

namespace dtf {

struct UpdateCheckRequest {
  std::string current_version;
  std::string channel;
  std::string platform;
  std::string arch;
  std::string build_id;
  std::string distribution_mode;
};

struct UpdateComponentFile {
  std::string path;  // relative, "/" separated
  std::string sha256;
  std::uint64_t size_bytes = 0;
};

struct UpdateComponent {
  std::string id;
  std::string version;
  std::string display_name;
  std::string install_dir;
  std::string download_url;
  std::string fallback_download_url;
  std::string sha256;
  std::uint64_t size_bytes = 0;
  bool required = false;
  std::vector<UpdateComponentFile> files;
};

struct UpdateCheckResult {
  bool transport_ok = false;
  bool parse_ok = false;
  bool request_ok = false;  // the check succeeded
  std::int32_t http_status = 0;
  bool manual_download_required = false;
  std::string error_code;
  bool update_available = false;
  bool mandatory = false;
  std::uint64_t size_bytes = 0;
  std::string latest_version;
  std::string latest_build_id;
  std::string minimum_supported_version;
  std::string download_url;
  std::string fallback_download_url;
  std::string sha256;
  std::string release_notes;
  std::string published_at;
  std::string channel;
  std::string platform;
  std::string arch;
  std::string artifact_kind = "installer_update_package";
  bool portable_supported = false;
  bool migration_required = false;
  std::string distribution_mode = "installer";
  std::string error;  // why the check did not succeed; empty after success
  std::string api_origin;
  std::vector<std::string> required_files;
  std::vector<UpdateComponent> components;
};

// The error of every check in this build.
inline constexpr const char* kNoUpdateServiceError = "No update service is configured in this build.";

// -1, 0 or 1 as `a` orders before, equal to or after `b`: dotted numeric
// cores (missing parts count 0), then pre-release identifiers, a release
// after its pre-releases; texts that are not versions order first.
int compare_version_strings(const std::string& a, const std::string& b);
// Both versions valid and equal, and the trimmed build ids differ.
bool is_same_version_rebuild_stale(const std::string& current_version, const std::string& current_build_id,
                                   const std::string& latest_version, const std::string& latest_build_id);

enum class UpdateDecisionKind : std::int32_t { none = 0, optional = 1, mandatory = 2 };

struct UpdateDecisionInput {
  bool check_succeeded = false;
  bool update_available = false;
  bool mandatory = false;
  std::string current_version;
  std::string current_build_id;
  std::string latest_version;
  std::string latest_build_id;
};

struct UpdateDecision {
  UpdateDecisionKind kind = UpdateDecisionKind::none;
  bool update_available = false;
  bool same_version_rebuild = false;
  std::string message;
};

// What the operator is offered for a check: nothing, an optional or a
// mandatory update; a version older than the running one is never offered.
UpdateDecision decide_update_policy(const UpdateDecisionInput& input);

inline constexpr std::uint64_t kMandatoryUpdateGraceSeconds = 86400;

struct UpdateDeadlineStatus {
  bool active = false;     // a grace runs, or the last successful check offered an update
  bool mandatory = false;  // the pending update is mandatory
  std::uint64_t active_usage_seconds = 0;
  std::uint64_t remaining_seconds = 0;
  // 0 nothing pending; 1 more than 4 hours of use left (or no grace);
  // 2 at most 4 hours; 3 at most 1 hour; 4 expired.
  std::uint32_t stage = 0;
  std::string latest_version;
  std::string latest_build_id;
};

// The verdict on output actions.
struct UpdateGuardResult {
  bool allowed = true;
  // 0 no update; 1 update available (optional, or mandatory with grace
  // left); 2 mandatory update whose grace expired, confirmed by a fresh
  // check (the only refusing state); 3 update check unavailable.
  std::uint32_t state = 0;
  UpdateCheckResult check;
  UpdateDecision policy;
  UpdateDeadlineStatus deadline;
  std::string message;
};

class UpdateManager {
 public:
  using CheckFunction = std::function<UpdateCheckResult(const UpdateCheckRequest&)>;

  // An empty check function installs the built-in checker (no update
  // service: every check is unavailable); with it, an empty latch path means
  // "mandatory_update_latch.json" beside the settings file. With a check
  // function, an empty latch path keeps the grace in memory only.
  UpdateManager(CheckFunction check, std::string latch_path);

  // One check; blocks for its duration.
  UpdateCheckResult fetch_check_result() const;
  // Applies a result to the grace, caches and returns its verdict; a
  // successful check rewrites the latch document.
  UpdateGuardResult observe_check_result(const UpdateCheckResult& result);
  UpdateGuardResult refresh_and_evaluate();
  UpdateGuardResult evaluate_from_result(const UpdateCheckResult& result, bool fresh_check) const;
  // The verdict without any network access.
  UpdateGuardResult evaluate_cached() const;
  UpdateDeadlineStatus deadline_status() const;
  // Adds active use to a running grace (capped at the grace) and persists.
  void record_active_usage(std::uint64_t seconds);
  void clear_mandatory_grace();
  std::string current_status_text() const;
  std::optional<UpdateCheckResult> last_result() const;
  const AppVersionInfo& app_version() const { return app_version_; }
  const std::string& latch_path() const { return latch_path_; }
  bool app_scope_matches(const AppVersionInfo& other) const;

 private:
  void load_persisted_mandatory_latch();
  void persist_mandatory_latch() const;

  AppVersionInfo app_version_;
  CheckFunction check_fetcher_;
  bool has_last_result_ = false;
  UpdateCheckResult last_result_;
  bool mandatory_latched_ = false;
  bool grace_active_ = false;
  std::uint64_t active_usage_seconds_ = 0;
  std::string latest_version_;
  std::string latest_build_id_;
  std::string latch_path_;
  bool has_cached_guard_ = false;
  UpdateGuardResult cached_guard_;
};

// The one-line status headline of a verdict in `language`.
std::string format_update_guard_headline(const UpdateGuardResult& guard, UiLanguage language);

}  // namespace dtf
