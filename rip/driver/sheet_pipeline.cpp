#include "rip/driver/sheet_pipeline.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <new>
#include <stdexcept>

#include "core/concurrency/fork_join.h"
#include "core/foundation/logger.h"
#include "core/foundation/string_util.h"
#include "rip/driver/rip_hardware_profile.h"
#include "rip/driver/rip_job_config.h"
#include "settings/document/settings_tokens.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf {
namespace {

// What both entry points begin with: the printer output profile check, the
// job settings and the stream configuration.
StreamRipConfig make_pipeline_config(const RipSettings& rip_settings, const IccSettings& icc_settings,
                                     const JobSettings* job_settings) {
  const std::string rejection =
      printer_output_profile_rejection(rip_settings, job_settings != nullptr ? job_settings->icc : icc_settings);
  if (!rejection.empty()) throw std::runtime_error(rejection);
  const JobSettings job = job_settings != nullptr ? *job_settings : make_job_settings(rip_settings, icc_settings);
  StreamRipConfig config = make_default_stream_rip_config(job);
  config.raster_export_format = raster_file_export_format(rip_settings);
  config.performance = rip_settings.rip_performance;
  return config;
}

std::uint32_t tavik_layout_dpi(const StreamRipConfig& config, std::uint32_t dpi) {
  if (config.raster_export_format == RasterFileExportFormat::none && is_tavik_device(config.job.device)) {
    return config.job.tavik.input_dpi;
  }
  return dpi;
}

}  // namespace

LoggerSinkGuard::LoggerSinkGuard(const PipelineCallbacks& callbacks) {
  if (!callbacks.forward_logger_lines || !callbacks.log) return;
  id_ = Logger::instance().add_sink([log = callbacks.log](LogLevel, const std::string& line) { log(line); });
}

LoggerSinkGuard::~LoggerSinkGuard() {
  if (id_ != 0) Logger::instance().remove_sink(id_);
}

ProgressInfo SheetProgressFold::fold(std::size_t sheet, ProgressInfo report) {
  const std::size_t n = percent_.size();
  {
    std::lock_guard lock(mutex_);
    percent_[sheet] = std::isnan(report.percent) ? 100.0f : std::clamp(report.percent, 0.0f, 100.0f);
    float sum = 0.0f;
    for (const float p : percent_) sum += p;
    report.percent = sum / static_cast<float>(n);
  }
  if (n > 1) report.message = "Sheet " + std::to_string(sheet + 1) + "/" + std::to_string(n) + ": " + report.message;
  return report;
}

void SheetProgressFold::finish(std::size_t sheet) {
  std::lock_guard lock(mutex_);
  percent_[sheet] = 100.0f;
}

std::vector<std::string> sheet_output_paths(const std::string& output_path, const std::string& extension,
                                            std::size_t sheet_count) {
  std::string base = output_path;
  const std::string last = lower_ascii(std::filesystem::path(output_path).extension().string());
  const std::string lower_path = lower_ascii(output_path);
  const std::string lower_ext = lower_ascii(extension);
  if (last == ".prt" || last == ".prn") {
    base.resize(base.size() - last.size());
  } else if (!extension.empty() && lower_path.size() >= lower_ext.size() &&
             lower_path.compare(lower_path.size() - lower_ext.size(), lower_ext.size(), lower_ext) == 0) {
    base.resize(base.size() - extension.size());
  }
  std::vector<std::string> names;
  names.reserve(sheet_count);
  for (std::size_t k = 1; k <= sheet_count; ++k) {
    names.push_back(base + (sheet_count != 1 ? "_S" + std::to_string(k) : std::string()) + extension);
  }
  return names;
}

std::vector<std::string> run_sheet_pipeline(const std::vector<Sheet>& sheets, const std::string& output_path,
                                            const RipSettings& rip_settings, const IccSettings& icc_settings,
                                            const PipelineCallbacks& callbacks, const JobSettings* job_settings,
                                            float sheet_width_in, const std::string& custom_extension,
                                            bool repeated_artwork_reuse) {
  StreamRipConfig config = make_pipeline_config(rip_settings, icc_settings, job_settings);
  config.src_dpi = tavik_layout_dpi(config, select_layout_src_dpi_for_sheets(sheets));
  config.repeated_artwork_reuse = repeated_artwork_reuse;
  config.sheet_width_in = sheet_width_in;
  Logger::instance().log(LogLevel::DEBUG, "source-driven layout dpi selected: ", config.src_dpi);

  const LoggerSinkGuard forwarding(callbacks);
  std::string extension = output_file_extension(config.job.device);
  if (!custom_extension.empty()) {
    std::string normalised;
    std::string reason;
    if (!normalize_custom_output_file_extension(custom_extension, normalised, &reason)) {
      throw std::invalid_argument("Invalid File Output extension: " + reason);
    }
    extension = "." + normalised;
  }
  const std::size_t n = sheets.size();
  std::vector<std::string> outputs = sheet_output_paths(output_path, extension, n);
  if (callbacks.log) {
    for (const std::string& name : outputs) callbacks.log("Output: " + name);
  }
  if (n == 0) return outputs;

  const std::uint32_t threads = rip_sheet_thread_cap(static_cast<std::uint32_t>(std::min<std::size_t>(n, 0xFFFFFFFFu)),
                                                     detect_rip_hardware_profile(), read_rip_resource_env(),
                                                     rip_settings.rip_performance);
  if (threads > 1 && callbacks.log) callbacks.log("Sheet RIP parallelism: threads=" + std::to_string(threads));

  SheetProgressFold progress(n);
  std::mutex callback_mutex;  // the caller's progress is never entered twice at once
  const auto rip_sheet = [&](std::size_t i) {
    StreamRip rip(config);
    if (callbacks.progress) {
      rip.progress = [&, i](const ProgressInfo& report) {
        const ProgressInfo folded = progress.fold(i, report);
        std::lock_guard lock(callback_mutex);
        callbacks.progress(folded);
      };
    }
    if (callbacks.cancel_requested) rip.cancel_requested = callbacks.cancel_requested;
    RipAllocationContext context;
    context.sheet_number = i + 1;
    context.sheet_count = n;
    observe_rip_allocation(context, [&] { rip.rip_nesting(sheets[i], outputs[i], config, rip_settings); });
    if (callbacks.progress) progress.finish(i);
  };

  // A failing sheet does not stop the others: every sheet is attempted and
  // the error of the lowest failing sheet is reported.
  fork_join(n, threads, rip_sheet);
  return outputs;
}

std::string run_single_file_pipeline(const std::string& input_path, const std::string& output_path,
                                     const RipSettings& rip_settings, const IccSettings& icc_settings,
                                     float print_width_in, float print_height_in, const PipelineCallbacks& callbacks,
                                     const JobSettings* job_settings, float sheet_width_in,
                                     const std::optional<SourceCropRect>& crop) {
  StreamRipConfig config = make_pipeline_config(rip_settings, icc_settings, job_settings);
  config.src_dpi = tavik_layout_dpi(config, select_layout_src_dpi_for_input_paths({input_path}));
  if (sheet_width_in > 0.0f) config.sheet_width_in = sheet_width_in;
  Logger::instance().log(LogLevel::DEBUG, "source-driven layout dpi selected: ", config.src_dpi);
  StreamRip rip(config);
  if (callbacks.progress) rip.progress = callbacks.progress;
  if (callbacks.cancel_requested) rip.cancel_requested = callbacks.cancel_requested;
  const LoggerSinkGuard forwarding(callbacks);
  RipAllocationContext context;
  context.stage = "single_source_setup";
  context.sheet_number = 1;
  context.sheet_count = 1;
  observe_rip_allocation(context, [&] {
    rip.rip_single(input_path, output_path, rip_settings, print_width_in, print_height_in, crop);
  });
  return output_path;
}

}  // namespace dtf
