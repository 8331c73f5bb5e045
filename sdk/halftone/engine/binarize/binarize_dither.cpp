#include "sdk/halftone/engine/binarize/binarize_dither.h"

#include <algorithm>

namespace {

constexpr int32_t kThreshAddition = 8192;
constexpr uint32_t kFireBit = 4096;
constexpr int32_t kIntentArea1 = 64;

int32_t FloorMod(int64_t value, int32_t size) {
  const int64_t m = value % size;
  return static_cast<int32_t>(m < 0 ? m + size : m);
}

// One dither kernel: T the ink element, Bits the output bits per pixel,
// Mnvl whether all-zero groups are still looked up (the photo tables may
// fire at level 0).
template <typename T, int Bits, bool Mnvl>
void DitherLine(uint8_t* out, const void* ink_in, const void* intent_in, const uint32_t* rates0,
                const uint32_t* rates1, const DthData* d, const DthOffPair* off, int32_t start, int32_t width,
                int32_t line) {
  constexpr int32_t kPixelsPerByte = 8 / Bits;
  constexpr int32_t kEntry = Bits == 2 ? 3 : 1;
  const T* ink = static_cast<const T*>(ink_in);
  const T* intent = static_cast<const T*>(intent_in);
  const int32_t W = d->sizeH;
  const int32_t H = d->sizeV;
  const int64_t S = d->width;
  const int32_t end = start + width;
  const int32_t x0 = start / kPixelsPerByte * kPixelsPerByte;
  const uint8_t saved = out[start / kPixelsPerByte];

  int32_t c = FloorMod(int64_t{off->offsetH} + x0 + int64_t{d->shiftH} * ((int64_t{off->offsetV} + line) / H), W);
  const int32_t r = FloorMod(int64_t{off->offsetV} + line + int64_t{d->shiftV} * ((int64_t{off->offsetH} + x0) / W), H);
  int64_t b = r * S;
  const int64_t tile = H * S;
  const uint16_t* th = d->thresholds;

  const int32_t byte_end = (end + kPixelsPerByte - 1) / kPixelsPerByte;
  for (int32_t byte = x0 / kPixelsPerByte; byte < byte_end; ++byte) {
    uint32_t value = 0;
    for (int32_t g = 0; g < kPixelsPerByte / 4; ++g) {
      const int32_t x = byte * kPixelsPerByte + g * 4;
      // Pixels outside [start, end) are restored or cleared afterwards;
      // they read as 0 so that no read leaves the caller's line.
      uint32_t q[4];
      uint32_t in[4];
      if (x >= start && x + 4 <= end) {
        for (int k = 0; k < 4; ++k) {
          q[k] = ink[x + k];
          in[k] = intent != nullptr ? intent[x + k] : 0u;
        }
      } else {
        for (int k = 0; k < 4; ++k) {
          const bool inside = x + k >= start && x + k < end;
          q[k] = inside ? ink[x + k] : 0u;
          in[k] = inside && intent != nullptr ? intent[x + k] : 0u;
        }
      }
      if (Mnvl || (q[0] | q[1] | q[2] | q[3]) != 0) {
        for (int k = 0; k < 4; ++k) {
          const uint32_t t = th[b + c + k];
          const uint32_t* e = ((in[k] & kIntentArea1) != 0 ? rates1 : rates0) + q[k] * kEntry;
          uint32_t code = 0;
          for (int j = 0; j < kEntry; ++j) code += ((t - e[j]) & kFireBit) >> 12;
          const int32_t pixel = g * 4 + k;
          value |= code << (8 - Bits * (pixel + 1));
        }
      }
      c += 4;
      if (c >= W) {
        c -= W;
        b += d->shiftV * S;
        if (b >= tile) b -= tile;
      }
    }
    out[byte] = static_cast<uint8_t>(value);
  }
  if (Bits == 2) {
    Brz_BinarizeFraction2Bit(out, saved, start, width);
  } else {
    Brz_BinarizeFraction1Bit(out, saved, start, width);
  }
}

void FixFraction(uint8_t* out, uint8_t saved, int32_t start, int32_t width, int32_t pixels_per_byte) {
  const int32_t bits = 8 / pixels_per_byte;
  const int32_t end = start + width;
  if (start % pixels_per_byte != 0) {
    const int32_t k = bits * (start % pixels_per_byte);
    const uint8_t keep = static_cast<uint8_t>(0xFF00 >> k);
    uint8_t& first = out[start / pixels_per_byte];
    first = static_cast<uint8_t>((saved & keep) | (first & ~keep));
  }
  if (end % pixels_per_byte != 0) {
    const int32_t k = bits * (end % pixels_per_byte);
    out[end / pixels_per_byte] &= static_cast<uint8_t>(0xFF00 >> k);
  }
}

struct DitherRow {
  int32_t formatCode;
  DitherKernel kernel8;
  DitherKernel kernel16;
};

const DitherRow kDitherFuncTable[4] = {
    {1, Bzd_BinarizeDitherIn8BitOut1Bit, Bzd_BinarizeDitherIn16BitOut1Bit},
    {2, Bzd_BinarizeDitherIn8BitOut2Bit, Bzd_BinarizeDitherIn16BitOut2Bit},
    {34, Bzd_BinarizeDitherIn8BitOut2Bit, Bzd_BinarizeDitherIn16BitOut2Bit},
    {-1, nullptr, nullptr},
};

const DitherRow kMNVLDitherFuncTable[4] = {
    {1, Bzd_BinarizeMNVLDitherIn8BitOut1Bit, Bzd_BinarizeMNVLDitherIn16BitOut1Bit},
    {2, Bzd_BinarizeMNVLDitherIn8BitOut2Bit, Bzd_BinarizeMNVLDitherIn16BitOut2Bit},
    {34, Bzd_BinarizeMNVLDitherIn8BitOut2Bit, Bzd_BinarizeMNVLDitherIn16BitOut2Bit},
    {-1, nullptr, nullptr},
};

bool IsTwoBit(DitherKernel k) {
  return k == Bzd_BinarizeDitherIn8BitOut2Bit || k == Bzd_BinarizeDitherIn16BitOut2Bit ||
         k == Bzd_BinarizeMNVLDitherIn8BitOut2Bit || k == Bzd_BinarizeMNVLDitherIn16BitOut2Bit;
}

// What the kernels take for granted of their tables and matrix: checked
// once per line so that no table or matrix they are handed is read past
// its end.
bool KernelCanRead(const DthData* d, const SmlColorData* table, int32_t levels, int32_t entry) {
  return Bzd_MatrixReadable(d) && table->generateRate != nullptr && table->gradNum == levels &&
         table->dotNum == entry;
}

int32_t RunKernel(const BinarizeDither* dither, DitherKernel kernel, int32_t levels, uint8_t* out, const void* ink,
                  const void* intent, int32_t start, int32_t width, const DthData* data, const DthOffPair* offset,
                  const SmlTablePair* sml, int32_t line) {
  if (dither == nullptr) return 1;
  if (out == nullptr || ink == nullptr) return 0;
  if (data == nullptr || offset == nullptr || sml == nullptr) return 1;
  if (sml->area[0] == nullptr || sml->area[1] == nullptr) return 1;
  if (kernel == nullptr || start < 0 || width < 0) return 1;
  const int32_t entry = IsTwoBit(kernel) ? 3 : 1;
  if (!KernelCanRead(data, sml->area[0], levels, entry) || !KernelCanRead(data, sml->area[1], levels, entry)) return 1;
  if (width == 0) return 0;
  kernel(out, ink, intent, sml->area[0]->generateRate, sml->area[1]->generateRate, data, offset, start, width, line);
  return 0;
}

}  // namespace

#define HT_DITHER_KERNEL(name, T, bits, mnvl)                                                                    \
  void name(uint8_t* out, const void* ink, const void* intent, const uint32_t* rates0, const uint32_t* rates1, \
            const DthData* dither, const DthOffPair* offset, int32_t start, int32_t width, int32_t line) {     \
    DitherLine<T, bits, mnvl>(out, ink, intent, rates0, rates1, dither, offset, start, width, line);           \
  }
HT_DITHER_KERNEL(Bzd_BinarizeDitherIn8BitOut2Bit, uint8_t, 2, false)
HT_DITHER_KERNEL(Bzd_BinarizeDitherIn8BitOut1Bit, uint8_t, 1, false)
HT_DITHER_KERNEL(Bzd_BinarizeDitherIn16BitOut2Bit, uint16_t, 2, false)
HT_DITHER_KERNEL(Bzd_BinarizeDitherIn16BitOut1Bit, uint16_t, 1, false)
HT_DITHER_KERNEL(Bzd_BinarizeMNVLDitherIn8BitOut2Bit, uint8_t, 2, true)
HT_DITHER_KERNEL(Bzd_BinarizeMNVLDitherIn8BitOut1Bit, uint8_t, 1, true)
HT_DITHER_KERNEL(Bzd_BinarizeMNVLDitherIn16BitOut2Bit, uint16_t, 2, true)
HT_DITHER_KERNEL(Bzd_BinarizeMNVLDitherIn16BitOut1Bit, uint16_t, 1, true)
#undef HT_DITHER_KERNEL

void Brz_BinarizeFraction2Bit(uint8_t* out, uint8_t saved, int32_t start, int32_t width) {
  FixFraction(out, saved, start, width, 4);
}

void Brz_BinarizeFraction1Bit(uint8_t* out, uint8_t saved, int32_t start, int32_t width) {
  FixFraction(out, saved, start, width, 8);
}

BinarizeDither* Bzd_CreateBinarizeDither(int32_t mode, int32_t element_size, int32_t format_code, MemMgr* memory) {
  auto* dither = static_cast<BinarizeDither*>(Mgr_AllocMem(memory, sizeof(BinarizeDither)));
  if (dither == nullptr) return nullptr;
  const DitherRow* table = mode == 4 || mode == 6 ? kMNVLDitherFuncTable : kDitherFuncTable;
  for (int32_t i = 0; i < 3; ++i) {
    if (table[i].formatCode != format_code) continue;
    dither->kernel8 = element_size == 1 ? table[i].kernel8 : nullptr;
    dither->kernel16 = element_size == 2 ? table[i].kernel16 : nullptr;
  }
  if (dither->kernel8 == nullptr && dither->kernel16 == nullptr) return nullptr;
  dither->elementSize = element_size;
  dither->mode = mode;
  return dither;
}

int32_t Bzd_BinarizeDither8(const BinarizeDither* dither, uint8_t* out, const void* ink, const void* intent,
                            int32_t start, int32_t width, const DthData* data, const DthOffPair* offset,
                            const SmlTablePair* sml, int32_t line) {
  return RunKernel(dither, dither != nullptr ? dither->kernel8 : nullptr, kSmlGrades, out, ink, intent, start, width,
                   data, offset, sml, line);
}

int32_t Bzd_BinarizeDither16(const BinarizeDither* dither, uint8_t* out, const void* ink, const void* intent,
                             int32_t start, int32_t width, const DthData* data, const DthOffPair* offset,
                             const SmlTablePair* sml, int32_t line) {
  return RunKernel(dither, dither != nullptr ? dither->kernel16 : nullptr, kSmlGrades16, out, ink, intent, start,
                   width, data, offset, sml, line);
}

int32_t Bzd_BinarizeDither(const BinarizeDither* dither, uint8_t* out, const void* ink, const void* intent,
                           int32_t start, int32_t width, const DthData* data, const DthOffPair* offset,
                           const SmlTablePair* sml, int32_t line) {
  if (dither == nullptr) return 1;
  if (dither->elementSize == 2) return Bzd_BinarizeDither16(dither, out, ink, intent, start, width, data, offset, sml, line);
  if (dither->elementSize == 1) return Bzd_BinarizeDither8(dither, out, ink, intent, start, width, data, offset, sml, line);
  return 1;
}

bool Bzd_MatrixReadable(const DthData* d) {
  return d != nullptr && d->thresholds != nullptr && d->orderType == 0 && d->sizeH >= kDthMinSizeH &&
         d->sizeV >= 1 && d->width >= d->sizeH + 3 && d->shiftV >= 0 && d->shiftV < d->sizeV;
}

int32_t Bzd_GetDthThreshAddition(const BinarizeDither* dither) { return dither == nullptr ? 0 : kThreshAddition; }

int32_t Bzd_GetDitherMode(const BinarizeDither* dither) { return dither == nullptr ? -1 : dither->mode; }
