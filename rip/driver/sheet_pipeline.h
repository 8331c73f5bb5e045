#pragma once

// The entry of the RIP road: nested sheets, or one image file, from a
// job's settings to named output files, with sheets ripped in parallel up
// to the sheet thread cap, folded progress and forwarded log lines.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/types/sheet.h"
#include "core/types/source_crop_rect.h"
#include "rip/driver/stream_rip.h"
#include "settings/colour/icc_settings.h"
#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"

namespace dtf {

struct PipelineCallbacks {
  std::function<void(const std::string&)> log;           // may be empty
  std::function<void(const ProgressInfo&)> progress;     // may be empty; never entered twice at once
  std::function<bool()> cancel_requested;                // may be empty; called from several threads
  // With `log` set: every line the process logger emits during the run is
  // also passed to `log` (from whichever thread logged it).
  bool forward_logger_lines = false;
};

// Registers the forwarding sink for its lifetime; 0 means none.
class LoggerSinkGuard {
 public:
  explicit LoggerSinkGuard(const PipelineCallbacks& callbacks);
  ~LoggerSinkGuard();
  LoggerSinkGuard(const LoggerSinkGuard&) = delete;
  LoggerSinkGuard& operator=(const LoggerSinkGuard&) = delete;

 private:
  std::uint64_t id_ = 0;
};

// One output path per sheet, in sheet order. Throws the output profile's
// rejection, "Invalid File Output extension: ..." for a refused custom
// extension, and the first failing sheet's error (in worker start order,
// after every worker has ended).
std::vector<std::string> run_sheet_pipeline(const std::vector<Sheet>& sheets, const std::string& output_path,
                                            const RipSettings& rip_settings, const IccSettings& icc_settings,
                                            const PipelineCallbacks& callbacks, const JobSettings* job_settings,
                                            float sheet_width_in, const std::string& custom_extension,
                                            bool repeated_artwork_reuse);

std::string run_single_file_pipeline(const std::string& input_path, const std::string& output_path,
                                     const RipSettings& rip_settings, const IccSettings& icc_settings,
                                     float print_width_in, float print_height_in, const PipelineCallbacks& callbacks,
                                     const JobSettings* job_settings, float sheet_width_in,
                                     const std::optional<SourceCropRect>& crop);

// The overall progress of a run of several sheets: each sheet's last
// percentage (clamped to 0..100, NaN as 100), averaged over all sheets.
class SheetProgressFold {
 public:
  explicit SheetProgressFold(std::size_t sheets) : percent_(sheets, 0.0f) {}
  // The sheet's report with the run's percentage and, for several sheets,
  // the "Sheet <i>/<n>: " prefix.
  ProgressInfo fold(std::size_t sheet, ProgressInfo report);
  void finish(std::size_t sheet);

 private:
  std::mutex mutex_;  // guards percent_
  std::vector<float> percent_;
};

// The sheet outputs derived from the requested path: a .prt/.prn (any
// case) or `extension` ending is cut once, then "_S<k>" for several sheets
// and `extension`.
std::vector<std::string> sheet_output_paths(const std::string& output_path, const std::string& extension,
                                            std::size_t sheet_count);

}  // namespace dtf
