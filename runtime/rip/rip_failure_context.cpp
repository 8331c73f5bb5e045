#include "runtime/rip/rip_failure_context.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/foundation/string_util.h"
#include "rip/driver/memory_observation_json.h"

namespace dtf::gui::runtime {
namespace {

using Json = nlohmann::json;  // members kept in key order

constexpr const char* kSchema = "zuvra.rip.failure_context.v1";
constexpr std::size_t kChannelCap = 32;
constexpr std::size_t kSourceCap = 8;
constexpr std::size_t kPlacementCap = 16;

Json failing_allocation_json(const RipAllocationContext& context) {
  Json j = Json::object();
  if (context.stage != nullptr) j["stage"] = context.stage;
  if (context.sheet_count != 0) {
    j["sheet_number"] = context.sheet_number;
    j["sheet_count"] = context.sheet_count;
  }
  if (context.source_width_px != 0) {
    j["source_width_px"] = context.source_width_px;
    j["source_height_px"] = context.source_height_px;
  }
  if (context.canvas_width_px != 0) {
    j["canvas_width_px"] = context.canvas_width_px;
    j["canvas_height_px"] = context.canvas_height_px;
    j["device_width_px"] = context.device_width_px;
    j["device_height_px"] = context.device_height_px;
  }
  if (context.buffer != nullptr) {
    j["buffer"] = context.buffer;
    j["requested_buffer_bytes"] = context.requested_buffer_bytes;
  }
  return j;
}

Json failure_memory_json(const RipFailureDiagnosticInput& input) {
  Json j = {{"status", input.memory_status}, {"observation_time", "after_failure"}, {"reservation", false}};
  if (input.failure_memory != nullptr) j.update(Json(system_memory_snapshot_json(*input.failure_memory)));
  return j;
}

Json memory_plan_request_json(const StreamRipMemoryPlanRequest& r, const RipMemoryPlanRefusal* refusal) {
  Json j = {{"budget_bytes", r.budget_bytes},
            {"source_width_px", r.source_width_px},
            {"source_height_px", r.source_height_px},
            {"device_width_px", r.device_width_px},
            {"source_dpi", r.source_dpi},
            {"device_y_dpi", r.device_y_dpi},
            {"requested_strip_height_px", r.requested_strip_height_px},
            {"halo_source_rows", r.halo_source_rows},
            {"channel_count", r.channels},
            {"device_domain_choke", r.device_domain_choke},
            {"adaptive_device_domain_choke", r.adaptive_device_domain_choke},
            {"smooth_resampling", r.smooth_resampling},
            {"parallel_channels", r.parallel_channels},
            {"overlap_strips", r.overlap_strips}};
  if (refusal != nullptr) {
    j["minimum_required_bytes"] = refusal->minimum_required_bytes;
    if (refusal->failing_sheet) {
      j["failing_sheet_index"] = refusal->failing_sheet->sheet_index;
      j["failing_sheet_items"] = refusal->failing_sheet->placed_item_count;
    }
  }
  return j;
}

// Sources and placements, written up to their caps and counted in full.
void add_sources_and_placements(Json& doc, const RipFailureDiagnosticInput& input) {
  Json sources = Json::array();
  Json placements = Json::array();
  std::uint64_t references = 0;
  std::uint64_t placed = 0;
  const auto record = [&](const std::string& path, std::uint32_t page, const char* role) {
    ++references;
    if (sources.size() < kSourceCap) {
      sources.push_back({{"format", diagnostic_source_format(path)}, {"page_index", page}, {"role", role}});
    }
  };
  for (const ImageSourceRef& ref : *input.original_white_sources) record(ref.path, ref.page, "original_white");
  if (input.single_image && input.single_source_path != nullptr) record(*input.single_source_path, 0, "pipeline");
  std::uint64_t sheet_index = 0;
  for (const Sheet& sheet : *input.sheets) {
    for (const PlacedItem& item : sheet.items) {
      record(item.source_path, static_cast<std::uint32_t>(item.page_index), "pipeline");
      ++placed;
      if (placements.size() < kPlacementCap) {
        placements.push_back({{"sheet_index", sheet_index},
                              {"page_index", item.page_index},
                              {"x_in", static_cast<double>(item.x_in)},
                              {"y_in", static_cast<double>(item.y_in)},
                              {"width_in", static_cast<double>(item.width_in)},
                              {"height_in", static_cast<double>(item.height_in)},
                              {"rotated", item.rotated},
                              {"rotation_degrees", item.rotation_degrees}});
      }
    }
    ++sheet_index;
  }
  doc["source_references"] = references;
  doc["omitted_source_references"] = references - sources.size();
  doc["omitted_placements"] = placed - placements.size();
  doc["sources"] = std::move(sources);
  doc["placements"] = std::move(placements);
}

std::string build_document(const RipFailureDiagnosticInput& input) {
  const JobSettings& job = *input.job_settings;
  Json doc = Json::object();
  doc["schema"] = kSchema;
  doc["job_id"] = input.job_id;
  doc["worker_phase"] = input.worker_phase;
  doc["progress_percent"] = input.progress_percent;
  doc["elapsed_ms"] = input.elapsed_ms;
  doc["input_mode"] = input.single_image ? "single" : "sheet";
  doc["output_mode"] = input.tcp_output     ? "tcp"
                       : input.direct_spool ? "direct_spool"
                       : input.raster_file  ? "raster_file"
                                            : "print_file";
  doc["print_width_in"] = static_cast<double>(input.print_width_in);
  doc["print_height_in"] = static_cast<double>(input.print_height_in);
  doc["sheet_width_in"] = static_cast<double>(input.sheet_width_in);
  doc["sheet_count"] = static_cast<std::uint64_t>(input.sheets->size());
  doc["board"] = static_cast<std::int32_t>(job.device.board);
  doc["head"] = static_cast<std::int32_t>(job.device.head);
  doc["x_dpi"] = job.print_mode.x_dpi;
  doc["y_dpi"] = job.print_mode.y_dpi;
  doc["passes"] = job.print_mode.passes;
  doc["bit_depth"] = job.print_mode.bit_depth;
  doc["white_generation_mode"] = static_cast<std::int32_t>(job.white_generation_mode);
  doc["white_choke_enabled"] = job.white_choke_enabled;
  doc["white_choke_algorithm"] = static_cast<std::int32_t>(job.white_choke_algorithm);
  doc["white_choke_amount_px_at_300dpi"] = static_cast<double>(job.white_choke_amount_px_at_300dpi);
  doc["color_resampling_mode"] = static_cast<std::int32_t>(job.color_resampling_mode);
  doc["white_resampling_mode"] = static_cast<std::int32_t>(job.white_resampling_mode);
  doc["icc_enabled"] = job.icc.enabled;
  doc["icc_intent"] = static_cast<std::int32_t>(job.icc.intent);
  doc["icc_bpc"] = job.icc.use_bpc;
  doc["icc_output_profile_present"] = !job.icc.output_profile.empty();
  doc["margin_left_in"] = static_cast<double>(job.sheet_margin_left_in);
  doc["margin_right_in"] = static_cast<double>(job.sheet_margin_right_in);
  doc["margin_top_in"] = static_cast<double>(job.sheet_margin_top_in);
  doc["margin_bottom_in"] = static_cast<double>(job.sheet_margin_bottom_in);
  doc["sheet_placement_mode"] = static_cast<std::int32_t>(job.sheet_placement_mode);
  doc["artwork_uploaded"] = false;
  doc["source_identity_available"] = false;
  doc["source_files_read"] = false;
  doc["failure_kind"] = input.failure_kind;
  doc["allocation_request_bytes_observed"] = false;
  if (input.failing_allocation != nullptr) doc["failing_allocation"] = failing_allocation_json(*input.failing_allocation);
  doc["strips_done"] = input.strips_done;
  doc["strips_total"] = input.strips_total;
  doc["failure_memory"] = failure_memory_json(input);
  if (input.working_memory != nullptr && input.memory_plan_request != nullptr) {
    doc["memory_budget"] = Json(rip_working_memory_observation_json(*input.working_memory));
    doc["memory_plan_request"] = memory_plan_request_json(*input.memory_plan_request, input.memory_plan_refusal);
  }
  Json channels = Json::array();
  const std::size_t map_size = job.output_channel_map.size();
  for (std::size_t i = 0; i < map_size && i < kChannelCap; ++i) {
    channels.push_back(static_cast<std::int32_t>(job.output_channel_map[i]));
  }
  doc["output_channel_map"] = std::move(channels);
  doc["omitted_channels"] = static_cast<std::uint64_t>(map_size > kChannelCap ? map_size - kChannelCap : 0);
  add_sources_and_placements(doc, input);
  return doc.dump(-1, ' ', false, Json::error_handler_t::strict);
}

}  // namespace

std::string rip_failure_diagnostic_context(const RipFailureDiagnosticInput& input) noexcept {
  try {
    return build_document(input);
  } catch (...) {
    try {
      return std::string("{\"schema\":\"") + kSchema + "\",\"unavailable\":true}";
    } catch (...) {
      return {};
    }
  }
}

const char* diagnostic_source_format(const std::string& path) {
  std::string extension;
  try {
    extension = lower_ascii(std::filesystem::path(path).extension().string());
  } catch (...) {
    return "other";
  }
  if (extension == ".pdf") return "pdf";
  if (extension == ".png") return "png";
  if (extension == ".tif" || extension == ".tiff") return "tiff";
  if (extension == ".jpg" || extension == ".jpeg") return "jpeg";
  if (extension == ".psd" || extension == ".psb") return "photoshop";
  return "other";
}

}  // namespace dtf::gui::runtime
