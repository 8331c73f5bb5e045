#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/sheet.h"
#include "settings/colour/icc_settings.h"
#include "settings/job/output_channels.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf {

struct CompositorConfig;
struct MaskParams;
struct RipConfig;

// One short text for every sheet-wide setting that shapes the drop maps of
// any placement: device, print mode, compositor and RIP configuration with
// all curve values, colour management with the bytes of its profiles, the
// blue-noise mask set, choke, white and screening phase rules. Two
// placements may share screened drop maps only under equal tokens.
// Throws std::invalid_argument for an incomplete configuration, and
// std::runtime_error / std::length_error for an enabled ICC profile that
// cannot be read.
std::string final_dropmap_render_context_token(const DeviceSpec& device, const PrintMode& mode,
                                               const CompositorConfig& compositor, const IccSettings& icc,
                                               const RipConfig& rip, const MaskParams& masks,
                                               std::uint64_t mask_content_checksum);

// What makes a placement's pixels: its source file (normalised path and a
// cheap content identity), page, crop, rotation and sizes, but not its
// position on the sheet.
std::string final_dropmap_structural_render_key(const PlacedItem& item);

// The pieces the planner shares; every change of a field, its order or its
// encoding changes every key and with it every reuse decision.
namespace render_keys_detail {

// Two 64-bit lanes over one byte sequence: FNV-1a 64 with the offset basis
// 0x14650FB0739D0383 (not the customary one), and a multiply-xorshift lane.
class DualHash {
 public:
  void update(const void* data, std::size_t size);
  void update(std::string_view text) { update(text.data(), text.size()); }
  // 32 lowercase hexadecimal digits: lane a, then lane b.
  std::string hex() const;
  std::uint64_t a() const { return a_; }
  std::uint64_t b() const { return b_; }

 private:
  std::uint64_t a_ = 0x14650FB0739D0383ull;
  std::uint64_t b_ = 0x6C62272E07BB0142ull;
};

// Absolute against the working folder and lexically normal (no links
// resolved); the path unchanged when that fails.
std::string normalize_source_path(const std::string& path);
// "<size>:<mtime ns since 1970>:<content signature>", "unavailable" when
// size or time cannot be read; never fails.
std::string source_file_identity(const std::string& path);
// "builtin" for an empty path, else "<normalised path>#<size>#<DualHash>".
std::string full_file_identity(const std::string& path);
std::string make_structural_render_key(const PlacedItem& item, const std::string& source_identity);
// The text the token hashes (never stored); same arguments and failures.
std::string render_context_text(const DeviceSpec& device, const PrintMode& mode, const CompositorConfig& compositor,
                                const IccSettings& icc, const RipConfig& rip, const MaskParams& masks,
                                std::uint64_t mask_content_checksum);

// Field encodings; each field ends in "|".
void append_text(std::string& out, std::string_view key, std::string_view text);
void append_unsigned(std::string& out, std::string_view key, std::uint64_t value);
void append_signed(std::string& out, std::string_view key, std::int64_t value);
void append_bool(std::string& out, std::string_view key, bool value);
void append_float_bits(std::string& out, std::string_view key, float value);
void append_real(std::string& out, std::string_view key, double value);
void append_assignments(std::string& out, std::string_view name, const std::vector<OutputChannelAssignment>& list);

}  // namespace render_keys_detail
}  // namespace dtf
