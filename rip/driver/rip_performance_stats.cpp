#include "rip/driver/rip_performance_stats.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "core/foundation/diagnostic_text.h"
#include "core/foundation/logger.h"
#include "core/foundation/string_util.h"
#include "rip/driver/stage_hash_probe.h"

namespace dtf {
namespace {

// One counter of the record: its JSON key, its key in the log line (null
// when the line leaves it out) and whether it is a time in nanoseconds.
struct Counter {
  const char* json_key;
  const char* log_key;
  std::uint64_t value;
  bool nanoseconds;
};

std::vector<Counter> final_dropmap_counters(const StreamRipPerfStats& s) {
  const PrintLockedDropMapPipelineStats& p = s.final_dropmap;
  return {
      {"final_dropmap_planner_ms", "final_dropmap_planner_ms", s.final_dropmap_planner_ns, true},
      {"final_dropmap_planner_items", nullptr, s.final_dropmap_planner_items, false},
      {"final_dropmap_unique_render_keys", "final_dropmap_unique_keys", s.final_dropmap_unique_render_keys, false},
      {"final_dropmap_reusable_groups", "final_dropmap_reusable_groups", s.final_dropmap_reusable_groups, false},
      {"final_dropmap_reusable_placements", "final_dropmap_reusable_placements", s.final_dropmap_reusable_placements,
       false},
      {"final_dropmap_estimated_rip_source_pixels", nullptr, s.final_dropmap_estimated_rip_source_pixels, false},
      {"final_dropmap_estimated_avoided_source_pixels", nullptr, s.final_dropmap_estimated_avoided_source_pixels,
       false},
      {"final_dropmap_estimated_copy_bytes", nullptr, s.final_dropmap_estimated_copy_bytes, false},
      {"final_dropmap_active_ms", "final_dropmap_active_ms", s.final_dropmap_active_ns, true},
      {"final_dropmap_reference_block_builds", "final_dropmap_reference_blocks", p.reference_block_builds, false},
      {"final_dropmap_canonical_group_builds", "final_dropmap_canonical_groups", p.canonical_group_builds, false},
      {"final_dropmap_spooled_group_builds", nullptr, p.spooled_group_builds, false},
      {"final_dropmap_packed_memory_group_builds", nullptr, p.packed_memory_group_builds, false},
      {"final_dropmap_packed_memory_bytes", nullptr, p.packed_memory_bytes, false},
      {"final_dropmap_spool_bytes", nullptr, p.spool_bytes, false},
      {"final_dropmap_spool_read_bytes", nullptr, p.spool_read_bytes, false},
      {"final_dropmap_spool_read_ms", nullptr, p.spool_read_ns, true},
      {"final_dropmap_spool_checksum_ms", nullptr, p.spool_checksum_ns, true},
      {"final_dropmap_spool_decode_ms", nullptr, p.spool_decode_ns, true},
      {"final_dropmap_reused_placements", "final_dropmap_reused_placements", p.reused_placements, false},
      {"final_dropmap_reused_images", "final_dropmap_reused_images", p.reused_images, false},
      {"final_dropmap_reused_annotations", "final_dropmap_reused_annotations", p.reused_annotations, false},
      {"final_dropmap_overlap_groups", "final_dropmap_overlap_groups", p.overlap_groups, false},
      {"final_dropmap_grouped_sources", "final_dropmap_grouped_sources", p.grouped_sources, false},
      {"final_dropmap_screened_source_pixels", "final_dropmap_screened_source_pixels", p.screened_source_pixels,
       false},
      {"final_dropmap_scatter_bytes", "final_dropmap_scatter_bytes", p.scatter_bytes, false},
      {"final_dropmap_reference_peak_bytes", "final_dropmap_reference_peak_bytes", p.reference_peak_bytes, false},
      {"final_dropmap_assembler_peak_bytes", "final_dropmap_assembler_peak_bytes", p.assembler_peak_bytes, false},
      {"final_dropmap_prepare_ms", "final_dropmap_prepare_ms", p.prepare_ns, true},
      {"final_dropmap_screen_work_ms", "final_dropmap_screen_work_ms", p.screen_work_ns, true},
      {"final_dropmap_finish_ms", "final_dropmap_finish_ms", p.finish_ns, true},
      {"final_dropmap_assembler_init_ms", "final_dropmap_assembler_init_ms", p.assembler_init_ns, true},
      {"final_dropmap_scatter_ms", "final_dropmap_scatter_ms", p.scatter_ns, true},
      {"final_dropmap_cache_hits", "final_dropmap_cache_hits", p.cache.hits, false},
      {"final_dropmap_cache_misses", "final_dropmap_cache_misses", p.cache.misses, false},
      {"final_dropmap_cache_builds", "final_dropmap_cache_builds", p.cache.builds, false},
      {"final_dropmap_cache_evictions", "final_dropmap_cache_evictions", p.cache.evictions, false},
      {"final_dropmap_cache_peak_bytes", "final_dropmap_cache_peak_bytes", p.cache.peak_bytes, false},
      {"final_dropmap_cache_budget_bytes", "final_dropmap_cache_budget_bytes", p.cache_budget_bytes, false},
      {"final_dropmap_cache_demand_bytes", "final_dropmap_cache_demand_bytes", p.cache_demand_bytes, false},
      {"final_dropmap_cache_current_budget_bytes", "final_dropmap_cache_current_budget_bytes",
       p.cache_current_budget_bytes, false},
      {"final_dropmap_cache_budget_changes", "final_dropmap_cache_budget_changes", p.cache_budget_changes, false},
      {"final_dropmap_cache_pressure_spills", "final_dropmap_cache_pressure_spills", p.cache_pressure_spills, false},
  };
}

std::vector<Counter> stage_counters(const StreamRipPerfStats& s) {
  return {
      {"total_ms", "total_ms", s.total_ns, true},
      {"setup_ms", "setup_ms", s.setup_ns, true},
      {"compose_ms", "compose_ms", s.compose_ns, true},
      {"occupancy_ms", "occupancy_ms", s.occupancy_ns, true},
      {"light_protection_ms", "light_protection_ms", s.light_protection_ns, true},
      {"choke_context_ms", "choke_context_ms", s.choke_context_ns, true},
      {"full_buffer_copy_ms", "full_buffer_copy_ms", s.full_buffer_copy_ns, true},
  };
}

std::vector<Counter> compositor_counters(const StripCompositorProfileStats& c) {
  return {
      {"compose_calls", nullptr, c.compose_calls, false},
      {"comp_items_seen", "comp_items_seen", c.items_seen, false},
      {"comp_items_blitted", "comp_items_blitted", c.items_blitted, false},
      {"comp_lowmem_items", "comp_lowmem_items", c.lowmem_items, false},
      {"comp_full_load_items", "comp_full_load_items", c.full_load_items, false},
      {"comp_pixels_written", "comp_pixels_written", c.pixels_written, false},
      {"comp_blit_ms", "comp_blit_ms", c.blit_ns, true},
      {"comp_source_open_ms", "comp_source_open_ms", c.source_open_ns, true},
      {"comp_source_read_ms", "comp_source_read_ms", c.source_read_ns, true},
      {"comp_image_load_ms", "comp_image_load_ms", c.image_load_ns, true},
      {"comp_icc_init_ms", "comp_icc_init_ms", c.icc_init_ns, true},
      {"comp_color_convert_ms", "comp_color_convert_ms", c.color_convert_ns, true},
      {"comp_white_classify_ms", "comp_white_classify_ms", c.white_classify_ns, true},
      {"comp_white_classify_hits", "comp_white_classify_hits", c.white_classify_hits, false},
      {"comp_white_classify_misses", "comp_white_classify_misses", c.white_classify_misses, false},
      {"comp_white_underbase_ms", "comp_white_underbase_ms", c.white_underbase_ns, true},
      {"comp_annotation_text_builds", "comp_annotation_text_builds", c.annotation_text_builds, false},
      {"comp_annotation_text_hits", "comp_annotation_text_hits", c.annotation_text_hits, false},
      {"comp_prepared_raster_builds", "comp_prepared_raster_builds", c.prepared_raster_builds, false},
      {"comp_prepared_raster_hits", "comp_prepared_raster_hits", c.prepared_raster_hits, false},
      {"comp_prepared_raster_pixels", "comp_prepared_raster_pixels", c.prepared_raster_pixels, false},
      {"comp_prepared_raster_row_workers", "comp_prepared_raster_row_workers", c.prepared_raster_row_workers, false},
  };
}

std::vector<Counter> writer_counters(const HosonWriterProfileStats& w) {
  return {
      {"writer_rows", "writer_rows", w.rows_written, false},
      {"writer_bytes", "writer_bytes", w.bytes_written, false},
      {"writer_pack_ms", "writer_pack_ms", w.pack_ns, true},
      {"writer_file_ms", "writer_file_ms", w.file_write_ns, true},
  };
}

const char* flag(bool on) { return on ? "true" : "false"; }
double to_ms(std::uint64_t ns) { return static_cast<double>(ns) / 1e6; }

// Log form: key=value, times with three decimals.
void log_pairs(std::ostringstream& out, const std::vector<Counter>& counters) {
  for (const Counter& c : counters) {
    if (c.log_key == nullptr) continue;
    out << ' ' << c.log_key << '=';
    if (c.nanoseconds) {
      out << format_ms(to_ms(c.value));
    } else {
      out << c.value;
    }
  }
}

// JSON form: times as doubles in the stream's default notation.
void json_members(std::ostringstream& out, const std::vector<Counter>& counters) {
  for (const Counter& c : counters) {
    out << ",\"" << c.json_key << "\":";
    if (c.nanoseconds) {
      out << to_ms(c.value);
    } else {
      out << c.value;
    }
  }
}

std::vector<Counter> channel_counters(const StreamRipPerfStats& s, std::vector<std::string>& names) {
  names.clear();
  for (std::size_t i = 0; i < s.rip_channel_ns.size(); ++i) names.push_back("rip_ch" + std::to_string(i) + "_ms");
  std::vector<Counter> out;
  for (std::size_t i = 0; i < s.rip_channel_ns.size(); ++i) {
    out.push_back(Counter{names[i].c_str(), names[i].c_str(), s.rip_channel_ns[i], true});
  }
  return out;
}

// Lines of sheets ripped in parallel never interleave in the shared file.
std::mutex& profile_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void StreamRipPerfStats::take_plan(const FinalDropMapExecutionPlan& plan, std::uint64_t planner_ns) {
  final_dropmap_resolved_pipeline = plan.resolved_pipeline;
  final_dropmap_planner_ran = plan.planner_ran;
  final_dropmap_forced_legacy = plan.forced_legacy;
  final_dropmap_planner_ns = planner_ns;
  final_dropmap_planner_items = plan.placement_count;
  final_dropmap_unique_render_keys = plan.unique_keys;
  final_dropmap_reusable_groups = plan.reusable_groups;
  final_dropmap_reusable_placements = plan.reusable_placements;
  final_dropmap_estimated_rip_source_pixels = plan.total_work_pixels;
  final_dropmap_estimated_avoided_source_pixels = plan.saved_work_pixels;
  final_dropmap_estimated_copy_bytes = plan.saved_channel_work;
  final_dropmap_decision_reason = plan.reason;
}

bool stream_rip_profile_enabled_from_env() {
  const char* value = std::getenv("KELMORIN_PROFILE");
  if (value == nullptr) return false;
  const std::string v = lower_ascii(value);
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

std::string format_ms(double milliseconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", milliseconds);
  return text;
}

std::string stream_rip_profile_log_line(const StreamRipPerfStats& s, const std::string& output_path) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "StreamRip profile: path=" << (s.streaming ? "streaming" : "full_buffer")
      << " parallel_channels=" << flag(s.parallel_channels) << " overlap_strips=" << flag(s.overlap_strips)
      << " source_strip_height_px=" << s.source_strip_height_px
      << " rip_pipeline=" << resolved_rip_pipeline_to_string(s.rip_pipeline)
      << " final_dropmap_resolved=" << resolved_rip_pipeline_to_string(s.final_dropmap_resolved_pipeline)
      << " final_dropmap_planner_ran=" << flag(s.final_dropmap_planner_ran)
      << " final_dropmap_forced_legacy=" << flag(s.final_dropmap_forced_legacy)
      << " final_dropmap_reason=" << s.final_dropmap_decision_reason;
  log_pairs(out, final_dropmap_counters(s));
  out << " output=\"" << log_line_text(output_path) << "\" src_px=" << s.src_width_px << "x" << s.src_height_px
      << " dev_px=" << s.dev_width_px << "x" << s.dev_height_px << " strips=" << s.strip_count
      << " source_strip_pixels=" << s.source_strip_pixels << " device_channel_pixels=" << s.device_channel_pixels;
  log_pairs(out, stage_counters(s));
  std::vector<std::string> names;
  log_pairs(out, channel_counters(s, names));
  log_pairs(out, {{"writer_ms", "writer_ms", s.writer_ns, true}, {"finalize_ms", "finalize_ms", s.finalize_ns, true}});
  log_pairs(out, compositor_counters(s.compositor));
  log_pairs(out, writer_counters(s.writer));
  return out.str();
}

std::string stream_rip_profile_json_line(const StreamRipPerfStats& s, const std::string& output_path) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "{\"schema_version\":2,\"kind\":\"stream_rip_profile\",\"output_path\":\"" << json_escape(output_path)
      << "\",\"path\":\"" << (s.streaming ? "streaming" : "full_buffer") << "\",\"parallel_channels\":"
      << flag(s.parallel_channels) << ",\"overlap_strips\":" << flag(s.overlap_strips)
      << ",\"source_strip_height_px\":" << s.source_strip_height_px
      << ",\"working_memory_peak_bytes\":" << s.working_memory_peak_bytes
      << ",\"working_memory_budget_bytes\":" << s.working_memory_budget_bytes << ",\"rip_pipeline\":\""
      << resolved_rip_pipeline_to_string(s.rip_pipeline) << "\",\"final_dropmap_resolved_pipeline\":\""
      << resolved_rip_pipeline_to_string(s.final_dropmap_resolved_pipeline)
      << "\",\"final_dropmap_planner_ran\":" << flag(s.final_dropmap_planner_ran)
      << ",\"final_dropmap_forced_legacy\":" << flag(s.final_dropmap_forced_legacy)
      << ",\"final_dropmap_decision_reason\":\"" << json_escape(s.final_dropmap_decision_reason) << "\"";
  json_members(out, final_dropmap_counters(s));
  json_members(out, {{"src_width_px", nullptr, s.src_width_px, false},
                     {"src_height_px", nullptr, s.src_height_px, false},
                     {"dev_width_px", nullptr, s.dev_width_px, false},
                     {"dev_height_px", nullptr, s.dev_height_px, false},
                     {"strip_count", nullptr, s.strip_count, false},
                     {"source_strip_pixels", nullptr, s.source_strip_pixels, false},
                     {"device_channel_pixels", nullptr, s.device_channel_pixels, false}});
  json_members(out, stage_counters(s));
  std::vector<std::string> names;
  json_members(out, channel_counters(s, names));
  json_members(out, {{"writer_ms", nullptr, s.writer_ns, true}, {"finalize_ms", nullptr, s.finalize_ns, true}});
  json_members(out, compositor_counters(s.compositor));
  json_members(out, writer_counters(s.writer));
  out << "}\n";
  return out.str();
}

void emit_stream_rip_profile(const StreamRipPerfStats& stats, const std::string& output_path) {
  Logger::instance().log(LogLevel::DEBUG, stream_rip_profile_log_line(stats, output_path));
  const char* path = std::getenv("KELMORIN_PROFILE_JSONL");
  if (path == nullptr || *path == '\0') return;
  const std::string line = stream_rip_profile_json_line(stats, output_path);
  const char* failure = nullptr;
  {
    std::lock_guard lock(profile_file_mutex());
    std::FILE* file = std::fopen(path, "ab");
    if (file == nullptr) {
      failure = "cannot open";
    } else {
      if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fflush(file) != 0) {
        failure = "write or flush failed";
      }
      if (std::fclose(file) != 0 && failure == nullptr) failure = "close failed";
    }
  }
  if (failure != nullptr) {
    Logger::instance().log(LogLevel::WARN, "StreamRip profile: ", failure, " for KELMORIN_PROFILE_JSONL path: ",
                           log_line_text(path));
  }
}

}  // namespace dtf
