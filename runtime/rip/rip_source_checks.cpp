#include "runtime/rip/rip_source_checks.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "rip/common/rip_cancelled_error.h"
#include "settings/job/output_channels.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

// Auto or Spot White only print White when the device's plane assignments
// carry a W plane; Alpha and None never need the PDF's White layer.
bool job_needs_white(const JobSettings& job) {
  if (job.white_generation_mode != WhiteGenerationMode::Auto &&
      job.white_generation_mode != WhiteGenerationMode::SpotOnly) {
    return false;
  }
  const OutputChannelMap planes =
      output_channel_plane_assignments(normalize_output_channel_map(job.device, job.output_channel_map));
  return std::find(planes.begin(), planes.end(), OutputChannelAssignment::W) != planes.end();
}

void throw_if_cancelled(const std::function<bool()>& cancel_requested) {
  if (cancel_requested && cancel_requested()) throw RipCancelledError("RIP cancelled");
}

std::string file_name_of(const std::string& path) {
  try {
    return fs::path(path).filename().string();
  } catch (...) {
    return path;
  }
}

bool missing_on_disk(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
  return !fs::exists(status);
}

}  // namespace

void validate_original_pdf_white_sources(const std::vector<ImageSourceRef>& sources, const JobSettings& job,
                                         const std::function<bool()>& cancel_requested,
                                         const PdfWhiteInspector& inspect, const std::string& message_template) {
  const bool needs_white = job_needs_white(job);
  std::set<std::pair<std::string, std::uint32_t>> probed;
  for (const ImageSourceRef& source : sources) {
    throw_if_cancelled(cancel_requested);
    if (!probed.emplace(source.path, source.page).second) continue;
    const PdfSpotWhiteSupport support = inspect(source.path, source.page);
    throw_if_cancelled(cancel_requested);
    if (support.status != PdfSpotWhiteStatus::unsupported) continue;
    // White paint on a page whose White cannot be separated is inseparable
    // from its process colours: the page cannot print in any White mode.
    const bool inseparable = support.white_paint_found;
    if (!needs_white && !inseparable) continue;
    const std::string sentence = inseparable ? pdf_process_separation_error(support.detail)
                                             : pdf_spot_white_requirement_error(support.status, support.detail);
    if (sentence.empty()) continue;
    const std::string file = file_name_of(source.path);
    if (!message_template.empty()) {
      throw PdfWhitePreparationError(
          format_pdf_white_preflight_message(message_template, file, source.page, support.detail));
    }
    throw PdfWhitePreparationError("Cannot prepare the White layer for '" + file + "', page " +
                                   std::to_string(std::uint64_t{source.page} + 1) + ". " + sentence);
  }
}

std::string format_pdf_white_preflight_message(const std::string& message_template, const std::string& file_name,
                                               std::uint32_t page_index, const std::string& detail) {
  std::string out;
  out.reserve(message_template.size() + file_name.size() + detail.size());
  std::size_t i = 0;
  while (i < message_template.size()) {
    if (message_template.compare(i, 6, "{file}") == 0) {
      out += file_name;
      i += 6;
    } else if (message_template.compare(i, 6, "{page}") == 0) {
      out += std::to_string(std::uint64_t{page_index} + 1);
      i += 6;
    } else if (message_template.compare(i, 8, "{detail}") == 0) {
      out += detail;
      i += 8;
    } else {
      out.push_back(message_template[i]);
      ++i;
    }
  }
  return out;
}

std::optional<std::string> first_missing_rip_source_path(const std::string& single_source_path,
                                                         const std::vector<Sheet>& sheets) {
  if (missing_on_disk(single_source_path)) return single_source_path;
  for (const Sheet& sheet : sheets) {
    for (const PlacedItem& item : sheet.items) {
      if (missing_on_disk(item.source_path)) return item.source_path;
    }
  }
  return std::nullopt;
}

}  // namespace dtf::gui::runtime

namespace dtf {

std::string tavik_settings_error_text(const std::exception& error, UiLanguage language) {
  return ui_inline_text(error.what(), language);
}

}  // namespace dtf
