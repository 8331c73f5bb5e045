#pragma once

// The engine tests' print mode (the generator's screening print mode, its
// blocks compressed as the generator stores them) and an engine instance
// over it that halftones generated ink planes.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/halftone/engine/engine_interface.h"
#include "sdk/halftone/resources/tests/halftone_test_support.h"
#include "sdk/resgen/halftone_blocks.h"
#include "sdk/resgen/halftone_resource.h"

namespace engine_test {

namespace gen = dtf::sdk_resgen;
using halftone_test::Bytes;

constexpr int32_t kTile = gen::kScreeningTile;

inline uint32_t RateOf(int32_t grade) { return gen::screening_rate(grade); }
inline std::vector<uint16_t> PermutedThresholds() { return gen::screening_thresholds(); }

// Two-bit codes 0..3 of one ink's lines over `width` pixels.
inline std::array<int64_t, 4> CountCodes(const std::vector<Bytes>& lines, int32_t width) {
  std::array<int64_t, 4> counts{};
  for (const Bytes& line : lines) {
    for (int32_t x = 0; x < width; ++x) ++counts[size_t((line[size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3)];
  }
  return counts;
}

// Two tiles of a constant grade: the cumulative entries 3r, 2r, r fire each
// drop size at r per 4096 cells.
inline void ExpectCodesAtTheRatesOf(const std::vector<Bytes>& lines, int32_t width, int32_t grade, size_t ink) {
  const auto counts = CountCodes(lines, width);
  const int64_t r = RateOf(grade);
  EXPECT_EQ(counts[3], 2 * r) << "ink " << ink;
  EXPECT_EQ(counts[2], 2 * r) << "ink " << ink;
  EXPECT_EQ(counts[1], 2 * r) << "ink " << ink;
  EXPECT_EQ(counts[0], 2 * 4096 - 6 * r) << "ink " << ink;
}

inline std::map<int32_t, Bytes> Blocks() {
  std::map<int32_t, Bytes> stored;
  for (const auto& [number, bytes] : gen::screening_print_mode_blocks()) stored[number] = halftone_test::compress(bytes);
  return stored;
}

// Direct CMYK ink input, host-side binarization of one area.
struct JobSpec {
  int32_t width = 128;
  int32_t element_size = 1;
  int32_t bit_per_color = 2;
  int32_t ht_type = 3;
  int32_t output_type = 1;
  int32_t input_type = 104;
};

inline _QRT_CPR_IMAGE_INFO ImageOf(const JobSpec& s) {
  return _QRT_CPR_IMAGE_INFO{s.input_type, s.element_size, 1, 0, s.width, QRT_CPR_IMAGE_NOT_NORMALIZE};
}

inline _QRT_CPR_HALFTONE_INFO HalftoneOf(const JobSpec& s) {
  return _QRT_CPR_HALFTONE_INFO{s.output_type, 3, 1, 0, s.ht_type, 720, 720, s.bit_per_color, 0, 1, 1};
}

// One engine instance over its own resource host, deleted with the object.
class Engine {
 public:
  explicit Engine(const JobSpec& spec = {}, const std::map<int32_t, Bytes>& blocks = Blocks())
      : spec_(spec), host_(blocks), callbacks_(host_.callbacks()) {
    const _QRT_CPR_IMAGE_INFO image = ImageOf(spec);
    const _QRT_CPR_HALFTONE_INFO halftone = HalftoneOf(spec);
    created = QRT_CPR_CreateInstance(&handle, &image, &halftone, nullptr, &callbacks_, kPrintDataTvr2, 1);
  }
  ~Engine() { QRT_CPR_DeleteInstance(handle); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  int32_t Start() {
    QRT_CPR_GetDefaultJobSetting(&job);
    job.InkElement = spec_.element_size;
    return QRT_CPR_StartJob(handle, &job);
  }
  int32_t LineBytes() {
    int32_t sizes[32] = {};
    return QRT_CPR_GetOutputBufferSize(handle, sizes) == 0 ? sizes[0] : 0;
  }

  // Halftones lines [first, first + count) of planar input given per
  // channel (C, M, Y, K; R, G, B for RGB input) as a function of (x, y), two
  // lines per band; returns the output planes [ink][line] in halftone order.
  template <class Level>
  std::vector<std::vector<Bytes>> Run(int32_t first, int32_t count, Level level, int32_t* failure = nullptr) {
    const int32_t inks = 4;
    const int32_t channels = spec_.input_type == 3 ? 3 : 4;
    const int32_t line_bytes = LineBytes();
    std::vector<std::vector<Bytes>> out(inks, std::vector<Bytes>(size_t(count), Bytes(size_t(line_bytes), 0)));
    const size_t sample = size_t(spec_.element_size);
    for (int32_t y = first; y < first + count; y += 2) {
      const int32_t lines = std::min(2, first + count - y);
      std::vector<Bytes> planes(size_t(lines * channels), Bytes(size_t(spec_.width) * sample, 0));
      std::vector<const uint8_t*> input;
      std::vector<uint8_t*> output;
      for (int32_t l = 0; l < lines; ++l) {
        for (int32_t k = 0; k < channels; ++k) {
          Bytes& p = planes[size_t(l * channels + k)];
          for (int32_t x = 0; x < spec_.width; ++x) {
            const uint32_t v = level(k, x, y + l);
            std::memcpy(p.data() + size_t(x) * sample, &v, sample);
          }
          input.push_back(p.data());
        }
      }
      for (int32_t l = 0; l < lines; ++l) {
        for (int32_t k = 0; k < inks; ++k) output.push_back(out[size_t(k)][size_t(y - first + l)].data());
      }
      int32_t flag = 0;
      const int32_t r = QRT_CPR_Halftone(handle, output.data(), &flag, input.data(), nullptr, spec_.width, 0, lines, y);
      if (r != 0 || flag != -1) {
        if (failure != nullptr) *failure = r;
        return {};
      }
    }
    return out;
  }

  QRT_CPR_HANDLE handle = nullptr;
  int32_t created = -1;
  _QRT_CPR_JOB_SETTING job{};

 private:
  JobSpec spec_;
  halftone_test::FakeHost host_;
  _QRT_CALLBACK_FUNC callbacks_;
};

}  // namespace engine_test
