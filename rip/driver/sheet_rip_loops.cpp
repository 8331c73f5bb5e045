#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <stdexcept>

#include "core/concurrency/thread_pool.h"
#include "core/foundation/logger.h"
#include "platform/files/working_folder.h"
#include "rip/board_file/hoson_writer.h"
#include "rip/compositor/strip_compositor.h"
#include "rip/driver/channel_screening_stage.h"
#include "rip/driver/occupancy_masks.h"
#include "rip/driver/print_locked_pipeline.h"
#include "rip/driver/print_locked_strip_task.h"
#include "rip/driver/render_keys.h"
#include "rip/driver/rip_hardware_profile.h"
#include "rip/driver/sheet_memory_plan.h"
#include "rip/driver/sheet_rip_run.h"
#include "rip/driver/stage_timing.h"
#include "rip/driver/strip_preparation.h"
#include "rip/driver/tavik_prn_standin.h"
#include "rip/engine/row_chunks.h"
#include "rip/export/composed_raster_export.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;


// A stage task on a thread of its own, or, while a live print holds its
// reservation, deferred to the loop's thread so printing keeps its cores.
template <typename F>
auto start_stage(F&& f) {
  return std::async(rip_live_print_resource_reservation_active() ? std::launch::deferred : std::launch::async,
                    std::forward<F>(f));
}

template <typename T>
bool finished(const std::future<T>& future) {
  return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

RipConfig SheetRipRun::make_engine_config() const {
  const JobSettings& job = config_.job;
  RipConfig rc;
  rc.src_dpi = config_.src_dpi;
  rc.x_dpi = mode_.x_dpi;
  rc.y_dpi = mode_.y_dpi;
  rc.n_channels = static_cast<std::int32_t>(plane_assignments_.size());
  rc.linear_lut = settings_.make_engine_lut(plane_assignments_);
  rc.channel_inks = plane_assignments_;
  rc.mask_params = MaskParams{1024, 1024, 6, 1.5f, 5};
  rc.choke_enabled = white_.choke_on;
  rc.choke_amount_px_300 = job.white_choke_amount_px_at_300dpi;
  rc.color_choke_strategy = white_.color_strategy;
  rc.white_choke_algorithm = white_.rip_algorithm;
  rc.white_choke_min_width_dots = white_.min_width_dots;
  rc.adaptive_lightness_enabled = white_.light_protection;
  rc.adaptive_lightness_threshold = white_.lightness_threshold;
  rc.color_resampling = job.color_resampling_mode;
  rc.white_resampling = job.white_resampling_mode;
  rc.performance = config_.performance;
  return rc;
}

void SheetRipRun::render() {
  if (file_export_) {
    export_road();
    return;
  }
  const std::string probe_path = StageHashProbe::configured_path();
  context_.stage = "prepare_screening";
  if (mode_.y_dpi < config_.src_dpi) {
    FullBufferMemoryRequest request;
    request.source_width = source_width_;
    request.source_height = source_height_;
    request.device_width = device_width_;
    request.device_height = device_height_;
    request.planes = static_cast<std::uint32_t>(plane_assignments_.size());
    request.occupancy_needed = white_.occupancy_needed;
    request.light_protection = white_.light_protection;
    request.parallel_channels = parallel_channels_;
    request.both_resampling_hard = config_.job.color_resampling_mode == ResamplingMode::Hard &&
                                   config_.job.white_resampling_mode == ResamplingMode::Hard;
    check_full_buffer_memory(request);
  }
  if (!probe_path.empty()) {
    StageHashRunFacts facts;
    facts.full_buffer = mode_.y_dpi < config_.src_dpi;
    facts.output_path = output_path_;
    facts.mode = mode_;
    facts.src_dpi = config_.src_dpi;
    facts.source_width = source_width_;
    facts.source_height = source_height_;
    facts.device_width = device_width_;
    facts.device_height = device_height_;
    facts.output_channels = static_cast<std::uint32_t>(channel_map_.size());
    probe_.set_up(probe_path, config_.job, facts);
    probe_.add_source_records(sheet_);
  }
  const RipConfig engine_config = make_engine_config();
  if (tavik_) {
    tavik_road(engine_config);
  } else {
    print_file_road(engine_config);
  }
}

void SheetRipRun::export_road() {
  context_.stage = "export_file";
  RasterFileExportCallbacks callbacks;
  callbacks.is_cancelled = [this] { return callbacks_.check_export_cancel(); };
  callbacks.on_progress = [this](std::uint32_t done, std::uint32_t total) {
    callbacks_.report_save_progress(done, total);
  };
  export_composed_raster(*compositor_, config_.raster_export_format, source_width_, source_height_, config_.src_dpi,
                         output_path_, callbacks);
  report(1, 1, 100.0f, "File saved");
}

void SheetRipRun::tavik_road(const RipConfig& engine_config) {
  context_.stage = "generate_tavik_prn";
  const tavik::PreparedJob job = tavik::prepare_composed_job(
      *compositor_, tavik_model(config_.job.device), config_.job.tavik, engine_config, source_width_, source_height_,
      strip_height_, halo_rows_, output_path_,
      [this](std::uint64_t done, std::uint64_t total) { callbacks_.report_tavik_prn_progress(done, total); },
      [this] { return callbacks_.check_tavik_cancel(); });
  Logger::instance().log(LogLevel::INFO, "Tavik PRN ready: job_id=", job.job_id, " token=", job.token,
                         " pmi=", job.print_mode_index, " input=", job.input_dpi, " output=", job.output_width, "x",
                         job.output_height, " canvas=", job.canvas_width, "x", job.canvas_height,
                         " bytes=", job.bytes);
  report(0, 0, 100.0f, "Tavik PRN ready");
}

void SheetRipRun::print_file_road(const RipConfig& engine_config) {
  const JobSettings& job = config_.job;
  const bool probe_on = probe_.enabled;
  const RipEngine engine(engine_config, RipEngine::Stage::screened);

  const bool print_screening = job.screening_phase_policy == ScreeningPhasePolicy::PrintLocked;
  const bool automatic = config_.repeated_artwork_reuse && !print_screening && mode_.y_dpi >= config_.src_dpi &&
                         sheet_.items.size() >= 2;
  bool force_legacy = false;
  if (print_screening || automatic) force_legacy = final_dropmap_force_legacy_from_environment();

  std::unique_ptr<ThreadPool> channel_pool;
  if (parallel_channels_) {
    const std::uint32_t threads = rip_channel_thread_cap(detect_rip_hardware_profile(), config_.performance);
    Logger::instance().log(LogLevel::DEBUG, "StreamRip: parallel channel RIP enabled, threads=", threads);
    channel_pool = std::make_unique<ThreadPool>(threads, ThreadPoolWorkerPriority::background);
  }

  context_.stage = "plan_repeated_artwork";
  FinalDropMapExecutionPlan plan;
  std::unique_ptr<PrintLockedDropMapPipeline> pipeline;
  if (print_screening || automatic) {
    if (print_screening && probe_on) {
      throw std::invalid_argument(
          "Print screening does not support raw stage capture. Disable stage capture or select Sheet screening.");
    }
    if (print_screening && mode_.y_dpi < config_.src_dpi) {
      throw std::invalid_argument(
          "Print screening requires output Y resolution at least equal to source resolution. Select Sheet screening "
          "for this mode.");
    }
    FinalDropMapPlanningRequest request;
    request.screening_phase_policy = job.screening_phase_policy;
    request.final_dropmap_reuse = config_.performance.final_dropmap_reuse;
    request.annotations_requested =
        settings_.sheet_annotations.item_labels_enabled || settings_.sheet_annotations.sheet_label_enabled;
    request.automatic = automatic;
    request.force_legacy = force_legacy;
    request.print_locked_available = mode_.y_dpi >= config_.src_dpi;
    request.work_scale = config_.src_dpi;
    request.channel_count = static_cast<std::uint32_t>(plane_assignments_.size());
    request.render_context_token = final_dropmap_render_context_token(
        job.device, mode_, compositor_config_, icc_, engine_config, engine.masks().params, engine.masks().content_hash);
    request.checkpoint = [this] { callbacks_.check_rip_cancel(); };
    const auto clock = std::chrono::steady_clock::now();
    plan = resolve_final_dropmap_execution_plan(sheet_, request);
    perf_.take_plan(plan, elapsed_ns(clock));
    if (probe_on && plan.pipeline != ResolvedRipPipeline::LegacyFullSheet) {
      throw std::invalid_argument(
          "Repeated-print screening does not support raw stage capture. Disable stage capture before RIP.");
    }
    if (plan.pipeline != ResolvedRipPipeline::LegacyFullSheet) {
      const double padding = pad_in_ * config_.src_dpi;
      if (!std::isfinite(padding) || padding > 4294967295.0) {
        throw std::length_error("Final DropMap pipeline: source padding exceeds uint32 range");
      }
      PrintLockedDropMapPipelineConfig pc;
      pc.source_dpi = config_.src_dpi;
      pc.device_x_dpi = mode_.x_dpi;
      pc.device_y_dpi = mode_.y_dpi;
      pc.block_source_rows = strip_height_;
      pc.local_pad_px = static_cast<std::uint32_t>(std::round(padding));
      pc.halo_source_rows = halo_rows_;
      pc.sheet_device_width = device_width_;
      pc.sheet_device_height = device_height_;
      pc.channels = plane_assignments_;
      pc.color_occupancy = white_.occupancy_needed;
      pc.device_domain_choke = white_.device_domain_choke;
      pc.adaptive_light_protection = white_.light_protection;
      pc.light_protection_percent = white_.lightness_threshold;
      pc.reuse_enabled = plan.pipeline == ResolvedRipPipeline::PrintLockedHybridReuse;
      pc.automatic_cache_budget = true;
      pc.cache_budget_bytes = 0;
      const std::string working_folder = session_working_folder();
      if (!working_folder.empty()) {
        std::string error;
        pc.spool_directory = prepare_working_folder_area(working_folder, WorkingFolderArea::RipSpool, &error);
        if (pc.spool_directory.empty()) throw std::runtime_error(error);
      } else {
        pc.spool_directory = fs::absolute(output_path_).parent_path().string();
      }
      pc.channel_pool = channel_pool.get();
      pc.check_cancelled = [this] { callbacks_.check_rip_cancel(); };
      pipeline = std::make_unique<PrintLockedDropMapPipeline>(std::move(pc), sheet_, plan, *compositor_, engine);
      context_.stage = "prepare_repeated_artwork";
      const auto prepare_clock = std::chrono::steady_clock::now();
      pipeline->prepare();
      perf_.final_dropmap_active_ns += elapsed_ns(prepare_clock);
    }
  }
  perf_.rip_pipeline = plan.pipeline;

  perf_.setup_ns = elapsed_ns(perf_.start);
  perf_.streaming = mode_.y_dpi >= config_.src_dpi;
  perf_.parallel_channels = parallel_channels_;
  perf_.overlap_strips = overlap_strips_;
  perf_.source_strip_height_px = strip_height_;
  perf_.src_width_px = source_width_;
  perf_.src_height_px = source_height_;
  perf_.dev_width_px = device_width_;
  perf_.dev_height_px = device_height_;
  perf_.rip_channel_ns.assign(plane_assignments_.size(), 0);
  if (parallel_channels_ && !pipeline) engine.prepare_x_table(source_width_, device_width_);

  HosonWriter writer;
  writer.set_device(job.device);
  writer.set_mode(mode_);
  // The planes were composed and screened in slot order (plane i is the ink
  // of slot i), so the writer must feed slot i from drop map i. Left in ink
  // order it would look K up as the fourth drop map and so on, and every
  // colour would print from another ink's slot.
  writer.channel_map = normalize_output_channel_map(writer.device(), channel_map_);
  writer.explicit_slot_map = true;
  writer.set_profile_enabled(profiling());
  writer.reset_profile_stats();
  // A strip goes to the file while the next one is computed, except while a
  // live print keeps the cores it reserved.
  writer.set_background_strip_writes([] { return !rip_live_print_resource_reservation_active(); });
  extension_ = fs::path(output_path_).extension().string();
  if (extension_.empty()) extension_ = output_file_extension(job.device);

  if (mode_.y_dpi < config_.src_dpi) {
    full_buffer_loop(engine, writer, channel_pool.get());
  } else if (pipeline) {
    print_locked_loop(*pipeline, writer);
  } else {
    streaming_loop(engine, writer, channel_pool.get());
  }
  finish(writer);
}

void SheetRipRun::full_buffer_loop(const RipEngine& engine, HosonWriter& writer, ThreadPool* channel_pool) {
  context_.stage = "render_full_sheet";
  Logger::instance().log(LogLevel::WARN, "StreamRip: Y scale (", config_.src_dpi, "->", mode_.y_dpi,
                         ") is using compatibility full-buffer path");
  const std::size_t width = source_width_;
  const std::size_t plane_bytes = width * source_height_;
  const std::size_t channels = plane_assignments_.size();
  InkPlanes planes(channels, std::vector<std::uint8_t>(plane_bytes, 0));
  std::vector<std::uint8_t> explicit_white(plane_bytes, 0);
  std::vector<std::uint8_t> white_before;
  std::vector<OutputChannelAssignment> assignments = plane_assignments_;
  bool white_before_complete = true;

  for (std::uint32_t i = 0; i < strip_count_; ++i) {
    cancel_point();
    report(static_cast<std::int32_t>(i), static_cast<std::int32_t>(strip_count_),
           static_cast<float>(i) / static_cast<float>(strip_count_) * 45.0f,
           "Compositing strip " + std::to_string(i + 1) + "/" + std::to_string(strip_count_));
    const std::uint32_t y0 = i * strip_height_;
    const std::uint32_t rows = std::min(strip_height_, source_height_ - y0);
    auto clock = std::chrono::steady_clock::now();
    StripBuffer strip = compositor_->compose_strip(y0, rows);
    if (profiling()) {
      perf_.compose_ns += elapsed_ns(clock);
      ++perf_.strip_count;
      perf_.source_strip_pixels += std::uint64_t{rows} * width;
      clock = std::chrono::steady_clock::now();
    }
    if (!strip.assignments.empty()) assignments = strip.assignments;
    const std::size_t bytes = std::size_t{rows} * width;
    const std::size_t at = std::size_t{y0} * width;
    for (std::size_t c = 0; c < std::min(channels, strip.planes.size()); ++c) {
      if (strip.planes[c].size() >= bytes) std::memcpy(planes[c].data() + at, strip.planes[c].data(), bytes);
    }
    if (strip.explicit_white.size() >= bytes) std::memcpy(explicit_white.data() + at, strip.explicit_white.data(), bytes);
    if (strip.white_before_adjust.size() >= bytes) {
      if (white_before.empty()) white_before.assign(plane_bytes, 0);
      std::memcpy(white_before.data() + at, strip.white_before_adjust.data(), bytes);
    } else {
      white_before_complete = false;
    }
    if (profiling()) perf_.full_buffer_copy_ns += elapsed_ns(clock);
  }
  if (probe_.enabled) {
    for (std::size_t c = 0; c < channels; ++c) probe_.canvas.update(c, planes[c].data(), plane_bytes);
  }

  const unsigned row_threads =
      detail::row_parallel_thread_count(source_height_, source_width_, engine.config().performance);
  std::vector<std::uint8_t> occupancy;
  if (white_.occupancy_needed) {
    const auto clock = std::chrono::steady_clock::now();
    occupancy = compute_color_occupancy_mask_from_channels(planes, assignments, source_width_, source_height_,
                                                           row_threads);
    if (profiling()) perf_.occupancy_ns += elapsed_ns(clock);
  }
  const std::uint8_t* white_plane = nullptr;
  if (white_before_complete && !white_before.empty()) {
    white_plane = white_before.data();
  } else if (const auto* w = channel_ptr_for_assignment(planes, assignments, OutputChannelAssignment::W, 4,
                                                        plane_bytes)) {
    white_plane = w->data();
  }
  std::vector<std::uint8_t> light;
  if (white_.device_domain_choke && white_.light_protection) {
    const auto clock = std::chrono::steady_clock::now();
    const bool hybrid = white_.rip_algorithm == RipWhiteChokeAlgorithm::hybrid;
    light = compute_adaptive_white_light_protection_mask_from_channels(
        planes, assignments, source_width_, source_height_, white_.lightness_threshold, hybrid ? white_plane : nullptr,
        row_threads);
    if (profiling()) perf_.light_protection_ns += elapsed_ns(clock);
  }
  RipEngine::DeviceDomainChokeContext choke;
  const RipEngine::DeviceDomainChokeContext* choke_ptr = nullptr;
  if (!occupancy.empty() && white_.device_domain_choke) {
    const auto clock = std::chrono::steady_clock::now();
    choke = engine.build_device_domain_choke_context(occupancy.data(), source_width_, source_height_, 0,
                                                     source_height_, explicit_white.data(), white_plane,
                                                     !light.empty() && white_.light_protection ? light.data() : nullptr);
    choke_ptr = &choke;
    if (profiling()) perf_.choke_context_ns += elapsed_ns(clock);
  }

  std::vector<RipEngine::ProcessScratch> scratch(channels);
  std::vector<DropMap> drop_maps(channels);
  const auto screen = [&](std::size_t c) {
    const auto clock = std::chrono::steady_clock::now();
    ChannelRipResult result;
    result.map = engine.process(planes[c].data(), source_width_, source_height_, static_cast<std::int32_t>(c),
                                output_channel_assignment_is_color(plane_assignments_[c]) && !occupancy.empty()
                                    ? occupancy.data()
                                    : nullptr,
                                nullptr, choke_ptr, &scratch[c]);
    result.elapsed_ns = elapsed_ns(clock);
    return result;
  };
  const auto collect = [&](std::size_t c, ChannelRipResult result) {
    perf_.rip_channel_ns[c] += result.elapsed_ns;
    if (profiling()) perf_.device_channel_pixels += std::uint64_t{result.map.width} * result.map.height;
    drop_maps[c] = std::move(result.map);
  };
  if (!parallel_channels_ || channel_pool == nullptr || rip_live_print_resource_reservation_active()) {
    for (std::size_t c = 0; c < channels; ++c) {
      cancel_point();
      report(static_cast<std::int32_t>(c), static_cast<std::int32_t>(channels),
             45.0f + static_cast<float>(c) / static_cast<float>(channels) * 45.0f,
             "Ripping channel " + std::to_string(c + 1) + "/" + std::to_string(channels));
      collect(c, screen(c));
    }
  } else {
    cancel_point();
    report(0, static_cast<std::int32_t>(channels), 45.0f, "Ripping channels");
    run_ordered_future_batch(
        channels, [&](std::size_t c) { return channel_pool->submit([&screen, c] { return screen(c); }); }, collect);
  }

  context_.stage = "write_output";
  report(0, 0, 95.0f, "Writing " + extension_);
  if (probe_.enabled) {
    for (std::size_t c = 0; c < channels; ++c) probe_.final.update(c, drop_maps[c].data.data(), drop_maps[c].data.size());
  }
  const auto clock = std::chrono::steady_clock::now();
  writer.write_dropmaps(drop_maps, output_path_);
  if (profiling()) perf_.writer_ns += elapsed_ns(clock);
}

void SheetRipRun::print_locked_loop(PrintLockedDropMapPipeline& pipeline, HosonWriter& writer) {
  context_.stage = "render_repeated_strips";
  Logger::instance().log(LogLevel::DEBUG, "StreamRip: active PrintLocked final DropMap pipeline enabled (",
                         resolved_rip_pipeline_to_string(perf_.rip_pipeline), ")");
  writer.begin_stream_write(output_path_, device_width_, device_height_, HosonStreamWriteOrder::random_access);
  // The context outlives the prefetch pool, whose destruction waits for a
  // strip still rendering on its worker.
  PrintLockedStripContext context;
  context.rip = &rip_;
  context.strip_count = strip_count_;
  context.strip_height = strip_height_;
  context.total_rows = source_height_;
  context.source_dpi = config_.src_dpi;
  context.device_y_dpi = mode_.y_dpi;
  context.pipeline = &pipeline;
  std::unique_ptr<ThreadPool> prefetch;
  if (strip_count_ >= 2 && overlap_strips_) {
    prefetch = std::make_unique<ThreadPool>(1, ThreadPoolWorkerPriority::background);
  }
  context.prefetch_pool = prefetch.get();

  std::uint64_t rows = 0;
  std::future<PrintLockedStripResult> next = launch_print_locked_strip(context, 0);
  for (std::uint32_t i = 0; i < strip_count_; ++i) {
    PrintLockedStripResult strip = next.get();
    perf_.final_dropmap_active_ns += strip.render_ns;
    if (strip.drop_maps.size() != plane_assignments_.size()) {
      throw std::runtime_error("Final DropMap pipeline: output channel count mismatch");
    }
    const bool more = i + 1 < strip_count_;
    if (more && overlap_strips_) next = launch_print_locked_strip(context, i + 1);
    const auto clock = std::chrono::steady_clock::now();
    writer.write_dropmaps_strip(strip.drop_maps, strip.device_y);
    if (profiling()) {
      perf_.writer_ns += elapsed_ns(clock);
      ++perf_.strip_count;
      for (const DropMap& map : strip.drop_maps) perf_.device_channel_pixels += std::uint64_t{map.width} * map.height;
    }
    if (more && !overlap_strips_) next = launch_print_locked_strip(context, i + 1);
    rows += strip.device_rows;
  }
  if (rows != device_height_) throw std::runtime_error("Final DropMap pipeline: streamed row count mismatch");
  perf_.final_dropmap = pipeline.stats();
  perf_.source_strip_pixels = perf_.final_dropmap.screened_source_pixels;
  context_.stage = "write_output";
  report(0, 0, 97.0f, "Finalizing " + extension_);
  const auto clock = std::chrono::steady_clock::now();
  writer.end_stream_write();
  if (profiling()) perf_.finalize_ns += elapsed_ns(clock);
}

void SheetRipRun::streaming_loop(const RipEngine& engine, HosonWriter& writer, ThreadPool* channel_pool) {
  context_.stage = "render_streaming_strips";
  const bool whole = mode_.y_dpi % config_.src_dpi == 0;
  if (!whole) {
    Logger::instance().log(LogLevel::DEBUG, "StreamRip: streaming mode enabled with fractional Y scale (",
                           config_.src_dpi, "->", mode_.y_dpi, ", strip compose + halo -> rip -> write)");
  } else {
    Logger::instance().log(LogLevel::DEBUG, "StreamRip: streaming mode enabled (strip compose -> rip -> write)");
  }
  const bool bottom_first = probe_.enabled;
  writer.begin_stream_write(output_path_, device_width_, device_height_,
                            bottom_first ? HosonStreamWriteOrder::descending_rows
                                         : HosonStreamWriteOrder::random_access);
  const std::uint32_t n = strip_count_;
  const auto seq = [n, bottom_first](std::uint32_t k) { return bottom_first ? n - 1 - k : k; };

  std::vector<RipEngine::ProcessScratch> channel_scratch(plane_assignments_.size());
  RipEngine::ProcessScratch sequential_scratch;
  std::vector<std::uint8_t> zero_plane;
  StreamingStripContext c;
  c.rip = &rip_;
  c.compositor = compositor_.get();
  c.engine = &engine;
  c.strip_height = strip_height_;
  c.total_rows = source_height_;
  c.source_dpi = config_.src_dpi;
  c.device_y_dpi = mode_.y_dpi;
  c.halo_rows = halo_rows_;
  c.width = source_width_;
  c.strip_count = n;
  c.bottom_first = bottom_first;
  c.probe_on = probe_.enabled;
  c.assignments = plane_assignments_;
  c.occupancy_needed = white_.occupancy_needed;
  c.device_domain_choke = white_.device_domain_choke;
  c.light_protection = white_.light_protection;
  c.lightness_threshold = white_.lightness_threshold;
  c.hybrid_white = white_.rip_algorithm == RipWhiteChokeAlgorithm::hybrid;
  c.parallel_channels = parallel_channels_;
  c.channel_pool = channel_pool;
  c.channel_scratch = &channel_scratch;
  c.sequential_scratch = &sequential_scratch;
  c.zero_plane = &zero_plane;

  StripWriteTargets targets;
  targets.writer = &writer;
  targets.probe = probe_.enabled ? &probe_ : nullptr;
  targets.stats = profiling() ? &perf_ : nullptr;

  const auto prepare = [&c](std::uint32_t s) { return prepare_streaming_strip(c, s); };
  const auto screen = [&c](PreparedStreamingStrip p) { return screen_prepared_strip(c, std::move(p)); };
  streaming_strip_checkpoint(c, 0);
  if (overlap_strips_ && n > 1) {
    std::future<PreparedStreamingStrip> composing = start_stage([&] { return prepare(seq(0)); });
    std::future<StreamingStripResult> screening =
        start_stage([&screen, p = composing.get()]() mutable { return screen(std::move(p)); });
    streaming_strip_checkpoint(c, 1);
    composing = start_stage([&prepare, s = seq(1)] { return prepare(s); });
    for (std::uint32_t t = 0; t < n; ++t) {
      StreamingStripResult result = screening.get();
      bool next_started = false;
      if (t + 1 < n && finished(composing)) {
        screening = start_stage([&screen, p = composing.get()]() mutable { return screen(std::move(p)); });
        next_started = true;
      }
      write_streaming_strip_result(result, targets);
      if (t + 1 < n && !next_started) {
        screening = start_stage([&screen, p = composing.get()]() mutable { return screen(std::move(p)); });
      }
      if (t + 2 < n) {
        streaming_strip_checkpoint(c, t + 2);
        composing = start_stage([&prepare, s = seq(t + 2)] { return prepare(s); });
      }
    }
  } else {
    for (std::uint32_t k = 0; k < n; ++k) {
      if (k > 0) streaming_strip_checkpoint(c, k);
      write_streaming_strip_result(screen(prepare(seq(k))), targets);
    }
  }
  if (targets.rows_written != static_cast<std::int64_t>(device_height_)) {
    throw std::runtime_error("StreamRip: streamed row count mismatch");
  }
  context_.stage = "write_output";
  report(0, 0, 97.0f, "Finalizing " + extension_);
  const auto clock = std::chrono::steady_clock::now();
  writer.end_stream_write();
  if (profiling()) perf_.finalize_ns += elapsed_ns(clock);
}

void SheetRipRun::finish(HosonWriter& writer) {
  if (probe_.enabled) probe_.write_document(output_path_);
  report(0, 0, 100.0f, "Done");
  if (profiling()) {
    perf_.compositor = compositor_->profile_stats();
    perf_.writer = writer.profile_stats();
    perf_.total_ns = elapsed_ns(perf_.start);
    emit_stream_rip_profile(perf_, output_path_);
  }
  Logger::instance().log(LogLevel::INFO, "StreamRip: complete.");
}

}  // namespace dtf
