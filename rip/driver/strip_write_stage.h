#pragma once

// The last streaming stage (one screened strip into the print file, the
// stage hashes and the profile), and the small callbacks a sheet run hands
// to the components it drives: each turns a component's report into a
// progress record, or its cancellation into RipCancelledError.

#include <cstdint>
#include <string>

#include "rip/driver/channel_screening_stage.h"

namespace dtf {

class HosonWriter;
class StageHashProbe;
class StreamRip;
struct StreamRipPerfStats;

// The objects of the sheet run the write stage updates; the probe and the
// statistics are null while off.
struct StripWriteTargets {
  HosonWriter* writer = nullptr;
  StageHashProbe* probe = nullptr;
  StreamRipPerfStats* stats = nullptr;
  std::int32_t rows_written = 0;
};

void write_streaming_strip_result(const StreamingStripResult& result, StripWriteTargets& targets);

// Callbacks that capture one StreamRip.
class SheetRunCallbacks {
 public:
  explicit SheetRunCallbacks(const StreamRip& rip) : rip_(rip) {}

  void forward_status_text(const std::string& text) const;
  bool check_export_cancel() const;
  void report_save_progress(std::uint32_t done, std::uint32_t total) const;
  bool check_tavik_cancel() const;
  void report_tavik_prn_progress(std::uint64_t done, std::uint64_t total) const;
  void check_rip_cancel() const;

 private:
  const StreamRip& rip_;
};

}  // namespace dtf
