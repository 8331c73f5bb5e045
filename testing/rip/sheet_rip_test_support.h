#pragma once

// Fixtures of the sheet RIP tests: generated artwork, small sheets, fast
// job settings and a decoder that reads a print file back into drop levels.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/types/sheet.h"
#include "imaging/formats/png/png_io.h"
#include "rip/board_file/print_file_inspector.h"
#include "rip/common/drop_map.h"
#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf::testing {

// A logo of w x h pixels at `dpi`: coloured rings on a transparent ground,
// so colour, white, choke and alpha edges all occur.
inline void write_logo_png(const std::string& path, std::uint32_t w, std::uint32_t h, float dpi,
                           std::uint32_t seed = 1) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 0);
  const double cx = (w - 1) / 2.0;
  const double cy = (h - 1) / 2.0;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const double dx = (x - cx) / (w / 2.0);
      const double dy = (y - cy) / (h / 2.0);
      const double r = dx * dx + dy * dy;
      std::uint8_t* p = rgba.data() + (std::size_t{y} * w + x) * 4;
      if (r > 0.95) continue;
      const unsigned band = static_cast<unsigned>(r * 6.0 + seed) % 4;
      p[0] = static_cast<std::uint8_t>(band == 0 ? 230 : 40 + 50 * band);
      p[1] = static_cast<std::uint8_t>((x * 255) / w);
      p[2] = static_cast<std::uint8_t>((y * 255) / h);
      p[3] = r > 0.85 ? 128 : 255;
    }
  }
  if (!write_png_wic(path, w, h, dpi, rgba)) throw std::runtime_error("cannot write test logo " + path);
}

// The fast job: ICC off, 720 x 600 dpi from a 300 dpi grid, hybrid white
// choke, margins 0.
inline JobSettings fast_job() {
  JobSettings job;
  const PrintMode* mode = find_print_mode_by_id(job.device, "720x600_2pass");
  if (mode == nullptr) throw std::runtime_error("print mode 720x600_2pass is missing");
  job.print_mode = *mode;
  job.icc.enabled = false;
  job.sheet_margin_left_in = job.sheet_margin_right_in = job.sheet_margin_top_in = job.sheet_margin_bottom_in = 0.0f;
  return job;
}

inline RipSettings quiet_settings() {
  RipSettings settings;
  settings.image_processing.auto_crop_enabled = false;
  settings.sheet_annotations.item_labels_enabled = false;
  settings.sheet_annotations.sheet_label_enabled = false;
  return settings;
}

inline PlacedItem placed(const std::string& path, float x, float y, float w, float h) {
  PlacedItem item;
  item.id = item.source_id = std::filesystem::path(path).stem().string();
  item.source_path = path;
  item.x_in = x;
  item.y_in = y;
  item.width_in = item.source_width_in = w;
  item.height_in = item.source_height_in = h;
  return item;
}

// A print file read back: the drop levels of every physical slot, rows top
// first.
struct DecodedPrintFile {
  PrintFileInspection header;
  std::vector<DropMap> slots;
};

inline DecodedPrintFile decode_print_file(const std::string& path) {
  DecodedPrintFile out;
  out.header = inspect_print_file(path);
  if (!out.header.header_valid || !out.header.body_matches) {
    throw std::runtime_error("not a whole print file: " + out.header.error);
  }
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const PrintFileInspection& h = out.header;
  out.slots.resize(h.channels);
  for (DropMap& map : out.slots) {
    map.width = h.width;
    map.height = h.height;
    map.allocate();
  }
  const std::size_t cycle = std::size_t{h.stride} * h.channels;
  for (std::uint32_t r = 0; r < h.height; ++r) {
    const std::uint32_t row = h.height - 1 - r;  // stored bottom-up
    const std::uint8_t* c = reinterpret_cast<const std::uint8_t*>(bytes.data()) + h.header_size + r * cycle;
    for (std::uint32_t s = 0; s < h.channels; ++s) {
      const std::uint8_t* packed = c + std::size_t{s} * h.stride;
      std::uint8_t* levels = out.slots[s].row(row);
      for (std::uint32_t x = 0; x < h.width; ++x) levels[x] = (packed[x / 4] >> (6 - 2 * (x % 4))) & 3;
    }
  }
  return out;
}

inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace dtf::testing
