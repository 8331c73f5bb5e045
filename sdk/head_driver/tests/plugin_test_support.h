#pragma once

// Test support for running the plug-in: a private folder with a modules.ini
// that names the generated resources, the stand-in halftone library and a
// halftone resource of the right kind, a spool callback that records what
// it is given, and small pages and bands.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/common/tvhd_page.h"
#include "sdk/head_driver/print_mode/pm_index_tags.h"
#include "sdk/resgen/command_resource_writer.h"
#include "sdk/resgen/tdff_builder.h"

namespace plugin_test {

inline std::string bin(const std::string& name) { return (sdk_test::bin_dir() / name).string(); }

// A printer-command resource whose every phase N sends the two bytes 'P', N,
// so the phases a job sends can be read off its output.
inline std::vector<uint8_t> phase_marked_resource() {
  dtf::sdk_resgen::CommandResourceSpec spec;
  for (int32_t phase = 0; phase <= 14; ++phase) {
    spec.phases.push_back({phase, {{{dtf::sdk_resgen::direct_element({'P', static_cast<uint8_t>(phase)})}}}});
  }
  return dtf::sdk_resgen::encode_command_resource(spec);
}

// The phase numbers in a job's output made with the phase-marked resource.
inline std::vector<int> phases_of(const std::vector<uint8_t>& output) {
  std::vector<int> phases;
  for (size_t i = 0; i + 1 < output.size(); ++i) {
    if (output[i] == 'P' && output[i + 1] <= 14) phases.push_back(output[++i]);
  }
  return phases;
}

// A folder holding modules.ini and the halftone resource it names; with
// `marked` the printer-command resource is the phase-marked one; a given
// `print_modes` index replaces the series' generated one.
class PluginFolder {
 public:
  explicit PluginFolder(const std::string& extra = "", const char* series = "54", bool marked = false,
                        const std::vector<uint8_t>& print_modes = {}) {
    dtf::sdk_resgen::TdffNode root;
    root.text(PMI_TAG_SIGNATURE, "JAR");
    sdk_test::write_bytes(dir_ / "halftone.tdf", dtf::sdk_resgen::encode_tdff_document(root, 0));
    const std::string s = series;
    std::string command = bin("TVHD_CM" + s + ".bin");
    if (marked) {
      command = (dir_ / "phases.bin").string();
      sdk_test::write_bytes(command, phase_marked_resource());
    }
    std::string index = bin("TVHD_PM" + s + ".tdf");
    if (!print_modes.empty()) {
      index = (dir_ / "print_modes.tdf").string();
      sdk_test::write_bytes(index, print_modes);
    }
    ini_ = (dir_ / "modules.ini").string();
    sdk_test::write_text(ini_, "CR=" + command + "\nPM=" + index +
                                   "\nHT=" + bin("libtvhd_stub_halftone.so") + "\nHR=" + (dir_ / "halftone.tdf").string() +
                                   "\nHT_ThreadNum=4\nDefSpoolType=0\n" + extra);
  }
  char* ini() { return ini_.data(); }
  const sdk_test::TempDir& dir() const { return dir_; }

 private:
  sdk_test::TempDir dir_;
  std::string ini_;
};

// Records every block the plug-in delivers.
struct Spool {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> blocks;
  int answer = 1;

  static int Data(void* context, signed char* data, int length) {
    auto* self = static_cast<Spool*>(context);
    std::lock_guard<std::mutex> lock(self->mutex);
    const auto* b = reinterpret_cast<const uint8_t*>(data);
    self->blocks.emplace_back(b, b + length);
    return self->answer;
  }
  static int Planes(void*, unsigned char**, int, int*, tagTVHD_RECT*, int, int, int) { return 1; }
  std::vector<uint8_t> All() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<uint8_t> all;
    for (const auto& b : blocks) all.insert(all.end(), b.begin(), b.end());
    return all;
  }
};

// One CMYK image of 64 × 32 pixels at 720 × 1440 dpi with one conversion.
struct Page {
  Page() {
    image.image_res_x = 720;
    image.image_res_y = 1440;
    image.image_size_x = 64;
    image.image_size_y = 32;
    image.data_type = 2;
    image.data_ch_num = 1;
    image.p_data_ch_code = &cmyk;
    image.bytes_for_next_pixel = 1;
    convert.image_index = 0;
    convert.out_ink_num = 4;
    convert.p_out_ink_code = inks;
    convert.color_reproduction = 1;
    base.paper_size_x = 100;
    base.paper_size_y = 100;
  }
  tagTVHD_BASE_INFO base{};
  tagTVHD_IMAGE_INFO image{};
  tagTVHD_CONVERT_INFO convert{};
  int cmyk = 51;
  int inks[4] = {200, 201, 202, 203};
};

// A band of the page: lines [top, bottom) of four planes.
struct Band {
  Band(int top, int bottom, uint8_t value = 200) : planes(4, std::vector<uint8_t>(64 * 32, value)) {
    area.band_rect = {0, top, 64, bottom};
    area.clip_rect = {-1, -1, -1, -1};
    for (int k = 0; k < 4; ++k) pointers[k] = planes[static_cast<size_t>(k)].data();
    bitmap.pp_bits = pointers;
    bitmap.bytes_for_next_line = 64;
    bitmap.area_info_index = 0;
  }
  tagTVHD_AREA_INFO area{};
  tagTVHD_BANDBMP_INFO_2 bitmap{};
  std::vector<std::vector<uint8_t>> planes;
  unsigned char* pointers[4] = {};
};

}  // namespace plugin_test
