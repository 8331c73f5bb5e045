#include "printfile/bigtiff/print_file_stats_json.h"

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/files/file_ops.h"
#include "printfile/bigtiff/export_channel_rules_internal.h"
#include "printfile/bigtiff/file_identity_internal.h"
#include "printfile/bigtiff/stats_sidecar_internal.h"

namespace dtf {

double usable_ink_value(double value) { return std::isfinite(value) && value > 0.0 ? value : 0.0; }

double print_file_slot_ink_ml(const PrintFileDotStats& slot, const PrintFileInkUsageSettings& ink) {
  // Medium first, then small and large by fused multiply-add: the window and
  // the sidecar must show the very same numbers.
  const double medium = static_cast<double>(slot.m_dots) * usable_ink_value(ink.medium_drop_ml);
  const double with_small = std::fma(static_cast<double>(slot.s_dots), usable_ink_value(ink.small_drop_ml), medium);
  return std::fma(static_cast<double>(slot.l_dots), usable_ink_value(ink.large_drop_ml), with_small);
}

double print_file_ink_cost_usd(double ink_ml, const PrintFileInkUsageSettings& ink) {
  return usable_ink_value(ink.price_per_liter_usd) * (ink_ml / 1000.0);
}

std::string print_file_stats_json(const PrintFileConversionAnalysis& analysis,
                                  const std::vector<PrintFileExportChannel>& channels, const std::string& output_path,
                                  std::uint32_t output_width, std::uint32_t output_height, bool restore_pixel_aspect,
                                  const PrintFileInkUsageSettings& ink) {
  using nlohmann::json;
  const std::vector<PrintFileExportChannel> exported = print_file_export::enabled_channels(channels, analysis);

  json doc = json::object();
  doc["input_path"] = analysis.path;
  doc["output_path"] = output_path;
  doc["format"] = analysis.format;
  doc["file_size"] = analysis.file_size;
  doc["header_size"] = analysis.header_size;
  doc["body_matches"] = analysis.body_matches;
  doc["dots_analyzed"] = analysis.dots_analyzed;
  doc["width"] = analysis.width;
  doc["height"] = analysis.height;
  doc["output_width"] = output_width != 0 ? output_width : analysis.width;
  doc["output_height"] = output_height != 0 ? output_height : analysis.height;
  doc["restore_pixel_aspect"] = restore_pixel_aspect;
  doc["x_dpi"] = analysis.x_dpi;
  doc["y_dpi"] = analysis.y_dpi;
  doc["stride"] = analysis.stride;
  doc["channels_total"] = analysis.channels;
  doc["row_cycle_bytes"] = analysis.row_cycle_bytes;

  json exported_list = json::array();
  for (const PrintFileExportChannel& channel : exported) {
    exported_list.push_back(
        {{"slot_index", channel.slot}, {"slot_number", std::uint64_t{channel.slot} + 1}, {"name", channel.name}});
  }
  doc["exported_channels"] = std::move(exported_list);

  double total_ml = 0.0, total_cost = 0.0, exported_ml = 0.0, exported_cost = 0.0;
  json slots = json::array();
  json ink_slots = json::array();
  for (const PrintFileDotStats& s : analysis.slots) {
    const PrintFileExportChannel* match = nullptr;
    for (const PrintFileExportChannel& channel : exported) {
      if (channel.slot == s.slot) {
        match = &channel;
        break;
      }
    }
    const double ml = print_file_slot_ink_ml(s, ink);
    const double cost = print_file_ink_cost_usd(ml, ink);
    total_ml += ml;
    total_cost += cost;
    if (match != nullptr) {
      exported_ml += ml;
      exported_cost += cost;
    }
    json common = {{"slot_index", s.slot},
                   {"slot_number", std::uint64_t{s.slot} + 1},
                   {"name", s.name},
                   {"export_name", match != nullptr ? match->name : s.name},
                   {"exported", match != nullptr},
                   {"ink_ml", ml},
                   {"ink_cost_usd", cost}};
    ink_slots.push_back(common);
    common["total_pixels"] = s.total_pixels;
    common["zero_dots"] = s.zero_dots;
    common["s_dots"] = s.s_dots;
    common["m_dots"] = s.m_dots;
    common["l_dots"] = s.l_dots;
    common["nonzero_ratio"] = s.nonzero_ratio;
    common["equivalent_coverage"] = s.equivalent_coverage;
    slots.push_back(std::move(common));
  }
  doc["slots"] = std::move(slots);
  doc["ink_usage"] = {{"drop_sizes_ml",
                       {{"small", usable_ink_value(ink.small_drop_ml)},
                        {"medium", usable_ink_value(ink.medium_drop_ml)},
                        {"large", usable_ink_value(ink.large_drop_ml)}}},
                      {"ink_price_per_liter_usd", usable_ink_value(ink.price_per_liter_usd)},
                      {"slots", std::move(ink_slots)},
                      {"total_ml", total_ml},
                      {"total_cost_usd", total_cost},
                      {"exported_total_ml", exported_ml},
                      {"exported_total_cost_usd", exported_cost}};
  return doc.dump(2);
}

namespace print_file_export {

std::string stats_sidecar_path_for_output(const std::string& output_path) {
  const std::filesystem::path output(output_path);
  std::string stem = output.stem().string();
  if (stem.empty()) stem = "print_file";
  return (output.parent_path() / (stem + ".stats.json")).string();
}

bool write_utf8_text_file(const std::string& path, const std::string& text, const std::string& protected_path,
                          std::string& error) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      error = "cannot create stats directory: " + ec.message();
      return false;
    }
  }
  std::string reason;
  switch (compare_file_identity(path, protected_path, reason)) {
    case FileIdentity::same:
      error = "cannot write stats json: it would replace the input file";
      return false;
    case FileIdentity::path_unreadable:
    case FileIdentity::other_unreadable:
      error = "cannot write stats json: " + reason;
      return false;
    case FileIdentity::absent:
    case FileIdentity::different:
      break;
  }
  FileOpsOptions options;
  options.create_parent_directories = true;
  options.flush_parent_directory = true;
  options.apply_new_file_metadata = true;
  const FileOpsResult result = fileops_write_text_file_atomic_utf8(path, text, options);
  if (result.ok) return true;
  error = (result.code == FileOpsErrorCode::temp_create_failed ? "cannot create stats json: "
                                                                 : "cannot write stats json: ") +
          result.message;
  return false;
}

}  // namespace print_file_export
}  // namespace dtf
