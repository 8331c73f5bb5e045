#pragma once

// The vendor-printer (Tavik) calls of the sheet RIP, standing in for the
// output-delivery integration until its head-driver plug-in path exists in
// this build: the job, profile and compositor-contract checks are made
// with their user texts; the PRN generation itself reports that the
// plug-in is unavailable.

#include <cstdint>
#include <functional>
#include <string>

#include "rip/engine/rip_engine.h"
#include "settings/devices/tavik_model.h"
#include "settings/devices/tavik_profile_binding.h"
#include "settings/devices/tavik_settings.h"

namespace dtf {

class StripCompositor;

namespace tavik {

struct PreparedJob {
  std::uint32_t job_id = 0;
  std::string token;
  std::int32_t print_mode_index = -1;
  std::uint32_t input_dpi = 0;
  std::uint32_t output_width = 0;
  std::uint32_t output_height = 0;
  std::uint32_t canvas_width = 0;
  std::uint32_t canvas_height = 0;
  std::uint64_t bytes = 0;
};

// std::invalid_argument "Tavik settings: ..." for settings the printer
// cannot take or a canvas width that is not finite and positive.
void validate_job(const Settings& settings, Model model, double canvas_width_in);
void validate_output_icc_profile(const std::string& path);
void verify_profile_for_job(const ProfileBinding& binding, Model model, const Settings& settings,
                            const std::string& icc_path, bool icc_used);
PreparedJob prepare_composed_job(const StripCompositor& compositor, Model model, const Settings& settings,
                                 const RipConfig& config, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t band_rows, std::uint32_t context_rows, const std::string& output_path,
                                 const std::function<void(std::uint64_t, std::uint64_t)>& progress,
                                 const std::function<bool()>& cancel);

}  // namespace tavik
}  // namespace dtf
