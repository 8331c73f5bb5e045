// Ink-channel (direct) input: no LUT, every plane copied into its ink line,
// each pixel repeated by the horizontal factor.

#include <cstring>

#include "sdk/halftone/kernels/kernel_api.h"
#include "sdk/halftone/kernels/kernel_core.h"

namespace {

template <class Elem>
Elem* InkLine(IntermediateData* d, int32_t ink, int32_t slot) {
  if constexpr (sizeof(Elem) == 1) {
    return Int_GetInkQuantityBuf8(d, ink, slot);
  } else {
    return Int_GetInkQuantityBuf16(d, ink, slot);
  }
}

template <class Elem>
Elem* IntentLine(IntermediateData* d, int32_t slot) {
  if constexpr (sizeof(Elem) == 1) {
    return Int_GetIntentBuf8(d, slot);
  } else {
    return Int_GetIntentBuf16(d, slot);
  }
}

template <class Elem>
Elem ReadElem(const uint8_t* line, int64_t element) {
  Elem v;
  std::memcpy(&v, line + element * int64_t{sizeof(Elem)}, sizeof v);
  return v;
}

template <class Elem>
void Repeat(Elem* out, int64_t x, int64_t scale, Elem value) {
  for (int64_t c = x * scale; c < (x + 1) * scale; ++c) out[c] = value;
}

template <class Elem>
void CopyBand(int32_t inks, int32_t lines, IntermediateData* interm, int64_t pixel_offset, int64_t scale,
              const uint8_t* const* planes, const uint8_t* const* intent_lines, int64_t intent_step, bool normalize,
              int64_t start, int64_t end) {
  for (int32_t k = 0; k < lines * inks; ++k) {
    const int32_t ink = k % inks;
    const uint8_t* source = planes[k];
    Elem* dest = InkLine<Elem>(interm, ink, k / inks);
    if (source == nullptr || dest == nullptr) continue;
    const bool off = Int_GetInkDirectInkOffFlag(interm, ink) != 0;
    for (int64_t x = start; x < end; ++x) {
      Elem v = off ? Elem{0} : ReadElem<Elem>(source, x * pixel_offset);
      // 0xFFFF becomes 0xFF00: the top of a normalised 16-bit image is the
      // top ink amount.
      if (normalize && !off) v = static_cast<Elem>(v - (v >> 8));
      Repeat(dest, x, scale, v);
    }
  }
  Elem* intent[2] = {IntentLine<Elem>(interm, 0), IntentLine<Elem>(interm, 1)};
  if (intent[0] == nullptr || intent[1] == nullptr || intent_lines == nullptr) return;
  for (int32_t s = 0; s < lines; ++s) {
    if (intent_lines[s] == nullptr) continue;
    for (int64_t x = start; x < end; ++x) Repeat(intent[s], x, scale, ReadElem<Elem>(intent_lines[s], x * intent_step));
  }
}

}  // namespace

extern "C" void Cnv_ColorConvertDirectExpand(int32_t channelCount, int32_t vExpansion, IntermediateData* interm,
                                             int32_t pixelOffset, int32_t sampleSize, int32_t scaleMode,
                                             const uint8_t* const* const* inputLines, const uint8_t* const* intentLines,
                                             int32_t intentStep, int32_t directKind, int32_t startPixel,
                                             int32_t endPixel) {
  if (sampleSize != 1 && sampleSize != 2) return;
  const int64_t scale = scaleMode;
  const bool area_set = htk::SetWritingArea(interm, int64_t{startPixel} * scale, int64_t{endPixel} * scale);
  if (!area_set || scale <= 0 || startPixel >= endPixel || inputLines == nullptr || *inputLines == nullptr) return;
  if (channelCount < 1 || channelCount > kIntermediateMaxInks) return;
  const int32_t lines = vExpansion == 1 ? 1 : 2;
  if (sampleSize == 1) {
    CopyBand<uint8_t>(channelCount, lines, interm, pixelOffset, scale, *inputLines, intentLines, intentStep, false,
                      startPixel, endPixel);
  } else {
    const bool normalize = directKind == 0 && Int_GetImageNormalizeFlag(interm) != 0;
    CopyBand<uint16_t>(channelCount, lines, interm, pixelOffset, scale, *inputLines, intentLines, intentStep,
                       normalize, startPixel, endPixel);
  }
}
