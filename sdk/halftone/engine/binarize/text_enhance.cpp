#include "sdk/halftone/engine/binarize/text_enhance.h"

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/ht_controller.h"

namespace {

constexpr int32_t kTextEnhanceOn = 3;
constexpr int32_t kAllowedByColourCount[6] = {0, 1, 0, 0, 1, 1};

bool AllEqual(const uint8_t* const* line, int64_t offset, uint8_t value) {
  return line[0][offset] == value && line[1][offset] == value && line[2][offset] == value;
}

}  // namespace

int32_t Txe_IsTextEdge07Condition(const _QRT_CPR_HALFTONE_INFO* halftone, const ClrMgr* colours) {
  if (halftone == nullptr || halftone->h_expansion != 0x20001) return 0;
  const int32_t format = halftone->bit_per_color;
  if (format != 2 && format != 34 && format != 66) return 0;
  const int32_t count = Cgr_GetOutputColorNum(colours);
  return count >= 1 && count <= 5 && kAllowedByColourCount[count] == 1 ? 1 : 0;
}

int32_t Txe_SetTextEnhance(int32_t* destination, const int32_t* requested, const _QRT_CPR_HALFTONE_INFO* halftone,
                           const ClrMgr* colours) {
  if (destination == nullptr || requested == nullptr) return 0;
  if (*requested == 0 || (*requested == kTextEnhanceOn && Txe_IsTextEdge07Condition(halftone, colours) != 0)) {
    *destination = *requested;
    return 1;
  }
  return 0;
}

int32_t Txe_TextEnhance(const HtController* controller, const uint8_t* const* input_buffer, uint8_t** output_buffer,
                        int32_t h_size, int32_t h_offset, int32_t v_size) {
  if (controller == nullptr || input_buffer == nullptr || output_buffer == nullptr) return 1;
  const int32_t value = Htc_GetTextEnhance(controller);
  if (value == 0 || Htc_GetColorConvertMode(controller) != 1 || Htc_GetInkQtElementSize(controller) != 1) return 0;
  int32_t target = Htc_GetOutputColorOrder(controller, 0);
  if (target < 0) target = Htc_GetOutputColorOrder(controller, 12);
  if (target < 0) return 0;
  return Txe_TextEnhanceColor(value, Htc_GetPixelOffset(controller), input_buffer, output_buffer, h_size, h_offset,
                              v_size, Htc_GetHalftoneColorNum(controller), target);
}

int32_t Txe_TextEnhanceColor(int32_t value, int32_t pixel_offset, const uint8_t* const* input, uint8_t** output,
                             int32_t width, int32_t start, int32_t lines, int32_t colour_count, int32_t target) {
  if (input == nullptr || output == nullptr) return 1;
  int32_t d = start / 2;
  // A pair whose second pixel lies past the band's width forms no edge: the
  // input ends there.
  for (int32_t x = start; x + 1 < start + width; x += 2, ++d) {
    for (int32_t i = 0; i < lines; ++i) {
      const uint8_t* const* line = input + 3 * int64_t{i};
      if (line[0] == nullptr || line[1] == nullptr || line[2] == nullptr) continue;
      const int64_t a = int64_t{x} * pixel_offset;
      const int64_t b = int64_t{x + 1} * pixel_offset;
      const bool edge = (AllEqual(line, a, 0) && AllEqual(line, b, 255)) ||
                        (AllEqual(line, b, 0) && AllEqual(line, a, 255));
      if (!edge) continue;
      if (value != kTextEnhanceOn) return 1;
      const int32_t shift = 6 - 2 * (d % 4);
      for (int32_t j = 0; j < colour_count; ++j) {
        uint8_t* plane = output[int64_t{i} * colour_count + j];
        if (plane == nullptr) continue;
        plane[d / 4] &= static_cast<uint8_t>(~(3 << shift));
        if (j == target) plane[d / 4] |= static_cast<uint8_t>(2 << shift);
      }
    }
  }
  return 0;
}
