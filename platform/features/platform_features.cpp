#include "platform/features/platform_features.h"

#include <chrono>
#include <stdexcept>

namespace dtf {

namespace {

using F = PlatformFeature;
using S = FeatureAvailabilityState;

struct Row {
  F feature;
  S state;
  const char* backing;
  const char* note;
};

constexpr const char* kPngNote = "PNG decode/probe/write is implemented by the shared libpng path on Windows and macOS.";
constexpr const char* kTiffNote =
    "TIFF decode, including spot-white handling, is implemented by the shared TiffReader path.";
constexpr const char* kSpotWhiteNote =
    "PDF spot-white extraction is best-effort and must not be treated as full PDF separation support.";
constexpr const char* kSpoolerNote = "ZUVRA output model is PRN/file output plus TCP/IP endpoint send.";

constexpr Row kWindowsRows[] = {
    {F::UpdaterApply, S::Supported, "windows_updater_helper",
     "Windows update apply is implemented by the signed updater helper and shared manifest policy."},
    {F::ImageDecodePng, S::Supported, "shared_libpng_png", kPngNote},
    {F::ImageDecodeJpeg, S::Supported, "windows_wic_jpeg",
     "Windows JPEG decode/probe is implemented by the WIC ImageDecodeService."},
    {F::ImageDecodeBmp, S::Supported, "windows_wic_bmp",
     "Windows BMP decode/probe is implemented by the WIC ImageDecodeService."},
    {F::ImageDecodeWebp, S::Supported, "windows_wic_webp",
     "Windows WebP decode/probe is exposed through the WIC ImageDecodeService contract."},
    {F::ImageDecodeTiff, S::Supported, "shared_tiff_reader", kTiffNote},
    {F::PdfRender, S::Supported, "pdfium_or_windows_pdf_renderer",
     "PDF render is supported through packaged PDFium or the explicit Windows dev renderer path."},
    {F::PdfSpotWhite, S::BlockedPendingEvidence, "pdf_spot_white_best_effort_not_full_contract", kSpotWhiteNote},
    {F::AiUpscaler, S::Supported, "windows_realesrgan_runtime",
     "Windows AI upscaler uses the current RealESRGAN runtime/package contract."},
    {F::AiBackgroundRemoval, S::Supported, "windows_ben2_winml_runtime",
     "Windows AI background removal uses the BEN2/Windows ML runtime contract when installed."},
    {F::ProcessLaunch, S::Supported, "windows_createprocess_runner",
     "Process launch is implemented by the shared ProcessRunner interface backed by CreateProcessW."},
    {F::DiagnosticsUpload, S::Supported, "windows_winhttp_diagnostics_upload",
     "Diagnostics upload is implemented on Windows through the current WinHTTP uploader."},
    {F::PhysicalPrinterSpooler, S::UnsupportedContract, "output_model_prn_file_tcp_endpoint_only", kSpoolerNote},
    {F::SignedDelivery, S::BlockedPendingEvidence, "windows_public_payload_signing_not_current_gate",
     "Windows signing policy exists, but this registry does not claim the current preview payload is a signed "
     "public release artifact."},
};

constexpr Row kMacosRows[] = {
    {F::UpdaterApply, S::DisabledByPolicy, "macos_beta_updater_disabled",
     "Windows-style update package application is unavailable on macOS; application update checks use the "
     "platform application-update framework when it is enabled."},
    {F::ImageDecodePng, S::Supported, "shared_libpng_png", kPngNote},
    {F::ImageDecodeJpeg, S::Supported, "macos_imageio_jpeg",
     "macOS JPEG decode/probe is implemented by ImageIO/CoreGraphics through ImageDecodeServiceMac."},
    {F::ImageDecodeBmp, S::Supported, "macos_imageio_bmp",
     "macOS BMP decode/probe is implemented by ImageIO/CoreGraphics through ImageDecodeServiceMac."},
    {F::ImageDecodeWebp, S::BlockedPendingEvidence, "macos_webp_imageio_not_parity_proven",
     "macOS WebP support depends on ImageIO/runtime availability and is not parity-proven for beta."},
    {F::ImageDecodeTiff, S::Supported, "shared_tiff_reader", kTiffNote},
    {F::PdfRender, S::Supported, "macos_packaged_pdfium",
     "macOS PDF render is supported through the packaged PDFium runtime in the copied .app proof."},
    {F::PdfSpotWhite, S::BlockedPendingEvidence, "pdf_spot_white_best_effort_not_full_contract", kSpotWhiteNote},
    {F::AiUpscaler, S::Supported, "macos_realesrgan_ncnn_vulkan_runtime",
     "macOS AI upscaling uses the shared RealESRGAN ncnn-vulkan CLI runtime contract."},
    {F::AiBackgroundRemoval, S::DisabledByPolicy, "macos_beta_ai_disabled",
     "AI background removal is out of scope for the first macOS beta and must fail before RIP if required."},
    {F::ProcessLaunch, S::Supported, "macos_posix_spawn_process_runner",
     "Process launch is implemented through the shared ProcessRunner interface backed by posix_spawn."},
    {F::DiagnosticsUpload, S::BlockedPendingEvidence, "macos_diagnostics_upload_no_http_adapter",
     "Diagnostics report files exist, but automatic macOS HTTP upload lacks a proven adapter and must not be "
     "claimed."},
    {F::PhysicalPrinterSpooler, S::UnsupportedContract, "output_model_prn_file_tcp_endpoint_only", kSpoolerNote},
    {F::SignedDelivery, S::Supported, "macos_developer_id_notarized_stapled",
     "Developer ID signing, notary Accepted, stapler validation, spctl, and copied signed-app launch are proven "
     "for the current preview."},
};

// What this build offers on Linux: the shared decoders, libjpeg-turbo,
// libwebp and our BMP reader behind the decode service, the PDFium-compatible
// library over MuPDF next to the executable, posix_spawn for child processes.
// Capabilities without a Linux mechanism are marked as such, never claimed.
constexpr Row kLinuxRows[] = {
    {F::UpdaterApply, S::DisabledByPolicy, "linux_updater_apply_disabled",
     "Windows-style update package application is unavailable on Linux; application update checks use the "
     "platform application-update layer when it is enabled."},
    {F::ImageDecodePng, S::Supported, "shared_libpng_png",
     "PNG decode/probe/write is implemented by the shared libpng path on Linux."},
    {F::ImageDecodeJpeg, S::Supported, "linux_libjpeg_turbo_jpeg",
     "Linux JPEG decode/probe is implemented by libjpeg-turbo through the platform ImageDecodeService."},
    {F::ImageDecodeBmp, S::Supported, "linux_builtin_bmp_reader",
     "Linux BMP decode/probe is implemented by the built-in BMP reader of the platform ImageDecodeService."},
    {F::ImageDecodeWebp, S::Supported, "linux_libwebp_webp",
     "Linux WebP decode/probe is implemented by libwebp through the platform ImageDecodeService."},
    {F::ImageDecodeTiff, S::Supported, "shared_tiff_reader", kTiffNote},
    {F::PdfRender, S::Supported, "linux_pdfium_over_mupdf",
     "Linux PDF render is supported through the PDFium-compatible library over MuPDF next to the executable."},
    {F::PdfSpotWhite, S::BlockedPendingEvidence, "pdf_spot_white_best_effort_not_full_contract", kSpotWhiteNote},
    {F::AiUpscaler, S::Supported, "linux_realesrgan_ncnn_vulkan_runtime",
     "Linux AI upscaling uses the shared RealESRGAN ncnn-vulkan CLI runtime contract."},
    {F::AiBackgroundRemoval, S::DisabledByPolicy, "linux_ai_background_removal_disabled",
     "AI background removal is not available on Linux and must fail before RIP if required."},
    {F::ProcessLaunch, S::Supported, "linux_posix_spawn_process_runner",
     "Process launch is implemented through the shared ProcessRunner interface backed by posix_spawn."},
    {F::DiagnosticsUpload, S::BlockedPendingEvidence, "linux_diagnostics_upload_no_http_adapter",
     "Diagnostics report files exist, but automatic Linux HTTP upload lacks a proven adapter and must not be "
     "claimed."},
    {F::PhysicalPrinterSpooler, S::UnsupportedContract, "output_model_prn_file_tcp_endpoint_only", kSpoolerNote},
    {F::SignedDelivery, S::BlockedPendingEvidence, "linux_signed_delivery_not_available",
     "Linux builds have no signed public release artifact contract; signed delivery must not be claimed."},
};

template <std::size_t N>
std::vector<PlatformFeatureStatus> rows_of(const Row (&rows)[N]) {
  std::vector<PlatformFeatureStatus> out;
  out.reserve(N);
  for (const Row& row : rows) out.push_back({row.feature, row.state, row.backing, row.note});
  return out;
}

}  // namespace

PlatformId current_platform_id() { return PlatformId::linux; }

const char* platform_id_name(PlatformId id) {
  switch (id) {
    case PlatformId::windows: return "windows";
    case PlatformId::macos: return "macos";
    case PlatformId::linux: return "linux";
  }
  return "unknown";
}

const char* platform_feature_name(PlatformFeature feature) {
  switch (feature) {
    case F::UpdaterApply: return "UpdaterApply";
    case F::ImageDecodePng: return "ImageDecodePng";
    case F::ImageDecodeJpeg: return "ImageDecodeJpeg";
    case F::ImageDecodeBmp: return "ImageDecodeBmp";
    case F::ImageDecodeWebp: return "ImageDecodeWebp";
    case F::ImageDecodeTiff: return "ImageDecodeTiff";
    case F::PdfRender: return "PdfRender";
    case F::PdfSpotWhite: return "PdfSpotWhite";
    case F::AiUpscaler: return "AiUpscaler";
    case F::AiBackgroundRemoval: return "AiBackgroundRemoval";
    case F::ProcessLaunch: return "ProcessLaunch";
    case F::DiagnosticsUpload: return "DiagnosticsUpload";
    case F::PhysicalPrinterSpooler: return "PhysicalPrinterSpooler";
    case F::SignedDelivery: return "SignedDelivery";
  }
  return "UnknownFeature";
}

const char* feature_availability_state_name(FeatureAvailabilityState state) {
  switch (state) {
    case S::Supported: return "Supported";
    case S::Unavailable: return "Unavailable";
    case S::DisabledByPolicy: return "DisabledByPolicy";
    case S::BlockedPendingEvidence: return "BlockedPendingEvidence";
    case S::UnsupportedContract: return "UnsupportedContract";
    case S::WindowsContractAbsent: return "WindowsContractAbsent";
    case S::TestOnly: return "TestOnly";
  }
  return "UnknownState";
}

const std::vector<PlatformFeature>& all_platform_features() {
  static const std::vector<PlatformFeature> features = [] {
    std::vector<PlatformFeature> out;
    for (int f = static_cast<int>(F::UpdaterApply); f <= static_cast<int>(F::SignedDelivery); ++f) {
      out.push_back(static_cast<PlatformFeature>(f));
    }
    return out;
  }();
  return features;
}

std::vector<PlatformFeatureStatus> platform_feature_registry(PlatformId id) {
  switch (id) {
    case PlatformId::windows: return rows_of(kWindowsRows);
    case PlatformId::macos: return rows_of(kMacosRows);
    case PlatformId::linux: return rows_of(kLinuxRows);
  }
  std::vector<PlatformFeatureStatus> generic;
  for (const PlatformFeature feature : all_platform_features()) {
    generic.push_back({feature, S::Unavailable, "platform_not_supported",
                       "This platform has no product capability contract for this feature."});
  }
  return generic;
}

PlatformFeatureStatus platform_feature_status(PlatformId id, PlatformFeature feature) {
  for (PlatformFeatureStatus& row : platform_feature_registry(id)) {
    if (row.feature == feature) return std::move(row);
  }
  throw std::out_of_range("Platform feature is missing from registry");
}

PlatformFeatureStatus current_platform_feature_status(PlatformFeature feature) {
  return platform_feature_status(current_platform_id(), feature);
}

bool platform_feature_is_supported(PlatformId id, PlatformFeature feature) {
  return platform_feature_status(id, feature).state == S::Supported;
}

bool current_platform_feature_is_supported(PlatformFeature feature) {
  return platform_feature_is_supported(current_platform_id(), feature);
}

std::int64_t platform_file_time_to_unix_seconds(std::filesystem::file_time_type time) {
  // The exact clock conversion, not a difference of two now() readings that
  // could straddle a second.
  const auto system = std::chrono::file_clock::to_sys(time);
  const std::int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(system.time_since_epoch()).count();
  return (ns / 1000) / 1000000;  // both divisions truncate toward zero
}

bool platform_try_get_last_write_unix_seconds(const std::filesystem::path& path, std::int64_t& seconds,
                                              std::error_code* error) {
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(path, ec);
  if (ec) {
    if (error != nullptr) *error = ec;
    seconds = 0;
    return false;
  }
  seconds = platform_file_time_to_unix_seconds(time);
  if (error != nullptr) error->clear();
  return true;
}

std::int64_t platform_get_last_write_unix_seconds(const std::filesystem::path& path, std::error_code& error) {
  std::int64_t seconds = 0;
  platform_try_get_last_write_unix_seconds(path, seconds, &error);
  return seconds;
}

bool platform_can_open_without_writer_conflict(const std::string&) { return true; }

}  // namespace dtf
