#pragma once

// Special-ink creators: an extra ink (white, resin, the DTF and UV inks) whose
// gradation follows the total ink amount of the pixel, or one specific ink.
// Each creator tabulates its answer once: per total amount, or per
// gradation of the specific ink.

#include <cstdint>
#include <vector>

#include "sdk/halftone/resources/gamma/total_ink.h"

// One plane of the creators' gradation tables, per total amount.
constexpr uint32_t kSpecialInkPlaneSize = 1310720;  // 20 x 65536

class CSpecialInkCreator {
 public:
  virtual ~CSpecialInkCreator() = default;

  int32_t Initialize(int32_t type, int32_t ratio, int32_t base, int32_t n, const int32_t* codes, int32_t special_index,
                     int32_t special_code, int32_t reserved, const CInkAmountConverter* converter, CTotalInk* total);
  // The special ink's gradation for a pixel's ink bytes (one per ink of the
  // customizer). From-total creators take the total given, or compute it
  // (and hand it back) when it is negative; a table plane given replaces the
  // creator's own.
  virtual uint8_t GetInkAmount(int32_t unused, const uint8_t* pixel, int32_t* total, const uint8_t* table) = 0;
  virtual int32_t CreateSpecialInktable() = 0;
  uint8_t GetGrad(int32_t total) const;

  int32_t Type() const { return m_type; }
  int32_t Ratio() const { return m_ratio; }
  int32_t SpecialIndex() const { return m_special_index; }
  int32_t SpecialCode() const { return m_special_code; }
  const std::vector<uint8_t>& Table() const { return m_table; }

 protected:
  CTotalInk* m_total = nullptr;
  const CInkAmountConverter* m_converter = nullptr;
  std::vector<uint8_t> m_table;
  int32_t m_type = 0;
  int32_t m_ratio = 0;
  uint8_t m_base = 0;
  int32_t m_ink_count = 0;
  int32_t m_special_index = 0;
  int32_t m_special_code = 0;
  int32_t m_specific_index = 0;
};

class CSpecialInkCreatorFromTotalInk : public CSpecialInkCreator {
 public:
  uint8_t GetInkAmount(int32_t unused, const uint8_t* pixel, int32_t* total, const uint8_t* table) override;
  int32_t CreateSpecialInktable() override;
};

class CSpecialInkCreatorFromSpecificInk : public CSpecialInkCreator {
 public:
  uint8_t GetInkAmount(int32_t unused, const uint8_t* pixel, int32_t* total, const uint8_t* table) override;
  int32_t CreateSpecialInktable() override;
};

class CSpecialInkCreatorResin : public CSpecialInkCreatorFromTotalInk {};
class CSpecialInkCreatorDtfFromTotalInk : public CSpecialInkCreatorFromTotalInk {};
class CSpecialInkCreatorDtfFromSpecificInk : public CSpecialInkCreatorFromSpecificInk {};
class CSpecialInkCreatorUv : public CSpecialInkCreatorFromTotalInk {};

// The special ink code of a creator type; 0 for a type that has none.
int32_t SpecialInkCode(int32_t type);
