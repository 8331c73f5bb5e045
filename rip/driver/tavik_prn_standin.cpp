#include "rip/driver/tavik_prn_standin.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/foundation/sha256.h"
#include "imaging/colour/icc_converter.h"
#include "rip/compositor/strip_compositor.h"

namespace dtf::tavik {

void validate_job(const Settings& settings, Model, double canvas_width_in) {
  validate_settings(settings);
  const double canvas_mm = canvas_width_in * 25.4;
  if (!std::isfinite(canvas_mm) || !(canvas_mm > 0.0)) {
    throw std::invalid_argument(
        "Tavik settings: The output canvas width must be finite and greater than zero. Check Sheet width in Job "
        "Settings.");
  }
}

void validate_output_icc_profile(const std::string& path) {
  IccOutputProfileInfo info;
  std::string error;
  if (path.empty() || !IccConverter::inspect_output_profile(path, info, &error) || !info.is_four_channel_cmyk_output) {
    throw std::invalid_argument(
        "Choose a four-channel CMYK printer output ICC for this Tavik model, media and quality, or keep the file’s "
        "CMYK values without ICC.");
  }
}

void verify_profile_for_job(const ProfileBinding& binding, Model model, const Settings& settings,
                            const std::string& icc_path, bool icc_used) {
  validate_profile_binding(binding);
  if (!icc_used || binding.pmi < 0) return;
  if (binding.model != model || binding.pmi != settings.print_mode_index || binding.mdx_id != settings.mdx_id ||
      binding.path != icc_path) {
    throw std::invalid_argument(
        "Tavik ICC belongs to a different model, print mode or MDX media. Get the matching profile in Printer "
        "Settings or explicitly choose a custom ICC.");
  }
  std::ifstream in(binding.path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto u8 = [&bytes](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const bool header_ok = bytes.size() >= 128 &&
                         ((std::uint32_t{u8(0)} << 24) | (std::uint32_t{u8(1)} << 16) | (std::uint32_t{u8(2)} << 8) |
                          u8(3)) == bytes.size() &&
                         bytes.compare(36, 4, "acsp") == 0 && bytes.compare(16, 4, "CMYK") == 0;
  if (!header_ok || sha256_hex(bytes) != binding.sha256) {
    throw std::runtime_error(
        "The bound Tavik ICC profile is missing, corrupt or replaced. Get the profile again before printing.");
  }
}

PreparedJob prepare_composed_job(const StripCompositor& compositor, Model, const Settings& settings,
                                 const RipConfig& config, std::uint32_t width, std::uint32_t height, std::uint32_t,
                                 std::uint32_t, const std::string&,
                                 const std::function<void(std::uint64_t, std::uint64_t)>&,
                                 const std::function<bool()>&) {
  const double sheet_px = std::ceil(static_cast<double>(compositor.config().sheet_width_in) *
                                        compositor.config().source_dpi -
                                    0.0001);
  if (config.src_dpi != settings.input_dpi || config.n_channels != 5 ||
      width != static_cast<std::uint32_t>(std::max(sheet_px, 0.0)) || height != compositor.image_h_px()) {
    throw std::invalid_argument("Tavik continuous compositor contract does not match the selected job.");
  }
  const std::vector<OutputChannelAssignment> fixed = {OutputChannelAssignment::C, OutputChannelAssignment::M,
                                                      OutputChannelAssignment::Y, OutputChannelAssignment::K,
                                                      OutputChannelAssignment::W};
  if (config.channel_inks != fixed) throw std::invalid_argument("Tavik requires fixed CMYK + W ink planes.");
  throw std::runtime_error("The Tavik head-driver plug-in is not available in this build.");
}

}  // namespace dtf::tavik
