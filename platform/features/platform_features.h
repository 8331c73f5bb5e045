#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace dtf {

// GNU dialects predefine `linux` as a macro; the tree builds as ISO C++
// (CMAKE_CXX_EXTENSIONS OFF), where it is an ordinary enumerator.
enum class PlatformId { windows = 0, macos = 1, linux = 2 };

enum class PlatformFeature {
  UpdaterApply,
  ImageDecodePng,
  ImageDecodeJpeg,
  ImageDecodeBmp,
  ImageDecodeWebp,
  ImageDecodeTiff,
  PdfRender,
  PdfSpotWhite,
  AiUpscaler,
  AiBackgroundRemoval,
  ProcessLaunch,
  DiagnosticsUpload,
  PhysicalPrinterSpooler,
  SignedDelivery,
};

enum class FeatureAvailabilityState {
  Supported = 0,
  Unavailable = 1,
  DisabledByPolicy = 2,
  BlockedPendingEvidence = 3,
  UnsupportedContract = 4,
  WindowsContractAbsent = 5,
  TestOnly = 6,
};

// One row of the registry: whether a capability is available on a platform,
// the stable lower-case name of its mechanism or of the reason (callers use
// it as an issue code) and an English sentence for people.
struct PlatformFeatureStatus {
  PlatformFeature feature = PlatformFeature::UpdaterApply;
  FeatureAvailabilityState state = FeatureAvailabilityState::Unavailable;
  std::string backing;
  std::string note;
};

PlatformId current_platform_id();

const char* platform_id_name(PlatformId id);
const char* platform_feature_name(PlatformFeature feature);
const char* feature_availability_state_name(FeatureAvailabilityState state);

// Every feature in declaration order, built once for the process.
const std::vector<PlatformFeature>& all_platform_features();

// One row per feature in declaration order, built afresh on every call.
std::vector<PlatformFeatureStatus> platform_feature_registry(PlatformId id);

// Throws std::out_of_range for a feature outside the enumeration.
PlatformFeatureStatus platform_feature_status(PlatformId id, PlatformFeature feature);
PlatformFeatureStatus current_platform_feature_status(PlatformFeature feature);
bool platform_feature_is_supported(PlatformId id, PlatformFeature feature);
bool current_platform_feature_is_supported(PlatformFeature feature);

// Seconds since 1970-01-01 UTC, negative before it (rounded toward zero).
std::int64_t platform_file_time_to_unix_seconds(std::filesystem::file_time_type time);

// Last write time without throwing; on failure the seconds are 0 and the
// error is copied into `error` when one is given.
bool platform_try_get_last_write_unix_seconds(const std::filesystem::path& path, std::int64_t& seconds,
                                              std::error_code* error);
std::int64_t platform_get_last_write_unix_seconds(const std::filesystem::path& path, std::error_code& error);

// Files can be opened here while another process writes them.
bool platform_can_open_without_writer_conflict(const std::string& path);

}  // namespace dtf
