#include "sdk/halftone/engine/convert/color_cvt_mnvl.h"

#include <cstring>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/data/data_controller.h"
#include "sdk/halftone/engine/lut/lut_mnvl.h"
#include "sdk/halftone/kernels/intermediate_data.h"

namespace {

constexpr int32_t kFirstReductionRatio = 0x10001;

// One sample as the kernel's ink scale takes it: 8-bit quantities keep the
// high byte of a 16-bit sample, 16-bit quantities widen an 8-bit one.
template <bool kWide>
uint32_t Sample(const uint8_t* line, int64_t index, int32_t sample_size, bool normalize) {
  if (sample_size == 1) {
    const uint32_t v = line[index];
    return kWide ? v * 256 : v;
  }
  uint16_t v = 0;
  std::memcpy(&v, line + index * 2, sizeof(v));
  if (!kWide) return v >> 8;
  return normalize ? uint32_t(v) - (v >> 8) : v;
}

template <bool kWide>
uint32_t Grey(const uint8_t* const* rgb, int32_t x, int32_t pixel_offset, int32_t sample_size, bool normalize) {
  const int64_t i = int64_t{x} * pixel_offset;
  const uint32_t r = Sample<kWide>(rgb[0], i, sample_size, normalize);
  const uint32_t g = Sample<kWide>(rgb[1], i, sample_size, normalize);
  const uint32_t b = Sample<kWide>(rgb[2], i, sample_size, normalize);
  return (30 * r + 59 * g + 11 * b) / 100;
}

template <bool kWide>
void* InkLine(IntermediateData* interm, int32_t slot) {
  if constexpr (kWide) {
    return Int_GetInkQuantityBuf16(interm, 0, slot);
  } else {
    return Int_GetInkQuantityBuf8(interm, 0, slot);
  }
}

template <bool kWide>
void Store(void* line, int64_t position, uint32_t value) {
  if constexpr (kWide) {
    static_cast<uint16_t*>(line)[position] = static_cast<uint16_t>(value);
  } else {
    static_cast<uint8_t*>(line)[position] = static_cast<uint8_t>(value);
  }
}

bool Normalizes(const IntermediateData* interm) {
  return Int_GetImageNormalizeFlag(interm) == QRT_CPR_IMAGE_NORMALIZE;
}

// Every input pixel fills N positions, two per step; an odd total fills one
// spare position past the writing area with the last pixel.
template <bool kWide>
void ConvertNormal(IntermediateData* interm, int32_t pixel_offset, int32_t sample_size, int32_t n,
                   const uint8_t*** lines, int32_t first, int32_t end) {
  Int_SetWritingArea(interm, first * n, end * n);
  const bool normalize = kWide && Normalizes(interm);
  for (int32_t l = 0; l < 2; ++l) {
    void* out = InkLine<kWide>(interm, l);
    if (out == nullptr || first >= end) continue;
    const uint8_t* const* rgb = *lines + 3 * l;
    int32_t cached_pixel = -1;
    uint32_t cached = 0;
    for (int64_t p = int64_t{first} * n; p < int64_t{end} * n; p += 2) {
      for (int64_t q = p; q < p + 2; ++q) {
        const int32_t x = static_cast<int32_t>(q / n < end - 1 ? q / n : end - 1);
        if (x != cached_pixel) {
          cached = Grey<kWide>(rgb, x, pixel_offset, sample_size, normalize);
          cached_pixel = x;
        }
        Store<kWide>(out, q, cached);
      }
    }
  }
}

template <bool kWide>
void ConvertExpand(IntermediateData* interm, int32_t pixel_offset, int32_t sample_size, int32_t n,
                   const uint8_t*** lines, int32_t first, int32_t end) {
  Int_SetWritingArea(interm, first * n, end * n);
  const bool normalize = kWide && Normalizes(interm);
  void* out = InkLine<kWide>(interm, 0);
  if (out == nullptr) return;
  for (int32_t x = first; x < end; ++x) {
    const uint32_t grey = Grey<kWide>(*lines, x, pixel_offset, sample_size, normalize);
    for (int32_t j = 0; j < n; j += 2) {
      Store<kWide>(out, int64_t{x} * n + j, grey);
      Store<kWide>(out, int64_t{x} * n + j + 1, grey);
    }
  }
}

}  // namespace

void Cnv_MNVLConvertNormal(IntermediateData* interm, int32_t pixelOffset, int32_t sampleSize, int32_t scaleMode,
                           const uint8_t*** inputLines, const uint8_t* const* /*intentLines*/, int32_t startPixel,
                           int32_t endPixel) {
  ConvertNormal<false>(interm, pixelOffset, sampleSize, scaleMode, inputLines, startPixel, endPixel);
}

void Cnv_MNVLConvertExpandH2NxV2(IntermediateData* interm, int32_t pixelOffset, int32_t sampleSize, int32_t scaleMode,
                                 const uint8_t*** inputLines, const uint8_t* const* /*intentLines*/,
                                 int32_t startPixel, int32_t endPixel) {
  ConvertExpand<false>(interm, pixelOffset, sampleSize, scaleMode, inputLines, startPixel, endPixel);
}

void Cnv_MNVLConvertNormal16bit(IntermediateData* interm, int32_t pixelOffset, int32_t sampleSize, int32_t scaleMode,
                                const uint8_t*** inputLines, const uint8_t* const* /*intentLines*/,
                                int32_t startPixel, int32_t endPixel) {
  ConvertNormal<true>(interm, pixelOffset, sampleSize, scaleMode, inputLines, startPixel, endPixel);
}

void Cnv_MNVLConvertExpandH2NxV216bit(IntermediateData* interm, int32_t pixelOffset, int32_t sampleSize,
                                      int32_t scaleMode, const uint8_t*** inputLines,
                                      const uint8_t* const* /*intentLines*/, int32_t startPixel, int32_t endPixel) {
  ConvertExpand<true>(interm, pixelOffset, sampleSize, scaleMode, inputLines, startPixel, endPixel);
}

COLOR_CVT_MNVL_ST* Cnv_CreateColorCvtMNVL(const _QRT_CPR_IMAGE_INFO* image, int32_t h_expansion, int32_t ink_element,
                                          const ClrMgr* colours, MemMgr* memory) {
  if (colours == nullptr || image == nullptr) return nullptr;
  auto* object = static_cast<COLOR_CVT_MNVL_ST*>(Mgr_AllocMem(memory, sizeof(COLOR_CVT_MNVL_ST)));
  if (object == nullptr) return nullptr;
  if (Cgr_GetOutputColorNum(colours) == 0) return nullptr;
  // No photo kernel reduces; a scale below 1 would write nothing.
  if (h_expansion >= kFirstReductionRatio || h_expansion < 1) return nullptr;
  const bool odd = (h_expansion & 1) != 0;
  if (ink_element == 1) {
    object->normal = &Cnv_MNVLConvertNormal;
    object->expand = odd ? &Cnv_MNVLConvertNormal : &Cnv_MNVLConvertExpandH2NxV2;
  } else {
    object->normal = &Cnv_MNVLConvertNormal16bit;
    object->expand = odd ? &Cnv_MNVLConvertNormal16bit : &Cnv_MNVLConvertExpandH2NxV216bit;
  }
  for (const MnvlConvertLut*& area : object->lutAreas) area = nullptr;
  object->pixel_offset = image->pixel_offset;
  object->element_size = image->element_size;
  object->intent_offset = image->intent_offset;
  object->h_size_max = image->h_size_max;
  object->h_expansion = h_expansion;
  object->lutColourCount = Cgr_GetLutColorNum(colours);
  object->memory = memory;
  return object;
}

int32_t Cnv_SetColorCvtMNVLData(COLOR_CVT_MNVL_ST* object, const DataController* lut_data) {
  if (object == nullptr) return 1;
  const MnvlConvertLut* views[64] = {};
  const void* sources[64] = {};
  for (int32_t a = 0; a < 64; ++a) {
    sources[a] = Dcm_GetLutMNVLData(lut_data, a);
    if (a == 0 && sources[0] == nullptr) {
      object->lutAreas[0] = nullptr;
      return 1;
    }
    if (sources[a] == nullptr) sources[a] = sources[0];
    for (int32_t j = 0; j < a && views[a] == nullptr; ++j) {
      if (sources[j] == sources[a]) views[a] = views[j];
    }
    if (views[a] != nullptr) continue;
    auto* view = static_cast<MnvlConvertLut*>(Mgr_AllocMem(object->memory, sizeof(MnvlConvertLut)));
    if (view == nullptr) return 1;
    view->lut = static_cast<const MnvlLutData*>(sources[a])->values;
    view->colourCount = object->lutColourCount;
    views[a] = view;
  }
  std::memcpy(object->lutAreas, views, sizeof(views));
  return 0;
}

const MnvlConvertLut* Cnv_GetColorCvtMNVLLutInfo(const COLOR_CVT_MNVL_ST* object, int32_t area) {
  if (object == nullptr || static_cast<uint32_t>(area) >= 64) return nullptr;
  return object->lutAreas[area];
}

int32_t Cnv_ColorConvertMNVL(COLOR_CVT_MNVL_ST* object, IntermediateData* interm, RandNum* random,
                             const uint8_t* const* input_buffer, const uint8_t* const* intent_data, int32_t h_size,
                             int32_t h_offset, int32_t v_size) {
  const uint8_t* lines[6] = {};
  const uint8_t* intents[2] = {};
  if (object == nullptr || interm == nullptr || random == nullptr) return 1;
  // Formed without a sum, which could wrap past int32.
  if (h_size < 0 || h_offset < 0 || h_offset > object->h_size_max || h_size > object->h_size_max - h_offset) {
    return 1;
  }
  if (input_buffer == nullptr || (v_size != 1 && v_size != 2)) return 1;
  for (int32_t i = 0; i < 3 * v_size; ++i) {
    if (input_buffer[i] == nullptr) return 1;
  }
  if (object->intent_offset != 0) {
    if (intent_data == nullptr) return 1;
    for (int32_t i = 0; i < v_size; ++i) {
      if (intent_data[i] == nullptr) return 1;
    }
  }
  for (int32_t i = 0; i < 6; ++i) lines[i] = input_buffer[i < 3 * v_size ? i : i - 3];
  if (object->intent_offset != 0) {
    intents[0] = intent_data[0];
    intents[1] = intent_data[v_size == 2 ? 1 : 0];
  }
  int32_t v = lines[0] == lines[3] && lines[1] == lines[4] && lines[2] == lines[5] ? 1 : 0;
  if (object->intent_offset != 0 && intents[0] != intents[1]) v = 0;
  if (Int_SetVExpansion(interm, v) != 0) return 1;
  const uint8_t** holder = lines;
  (v == 1 ? object->expand : object->normal)(interm, object->pixel_offset, object->element_size, object->h_expansion,
                                               &holder, intents, h_offset, h_offset + h_size);
  return 0;
}
