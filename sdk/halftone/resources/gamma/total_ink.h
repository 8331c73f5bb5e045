#pragma once

// The per-ink amount tables of the ink-amount customizer and the total of
// the inks that count for the total ink limit.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/halftone/resources/gamma/double_gamma.h"

// Result codes of the customizer and its objects.
constexpr int32_t HT_CUSTOMIZER_OK = 0;
constexpr int32_t HT_CUSTOMIZER_ERR_PARAM = 0x0A000000;
constexpr int32_t HT_CUSTOMIZER_ERR_MEMORY = 0x09000000;

// The customizer's inks: the limit and creator tables have room for 20.
constexpr int32_t kCustomizerMaxInks = 20;
constexpr int32_t kInkCodeLimit = 3000;

class CInkAmountConverter {
 public:
  CInkAmountConverter() = default;
  virtual ~CInkAmountConverter() = default;

  // Per ink: its gamma table and amount[g] = |duty| x Grad2Amount2(g) / 1024.
  int32_t Initialize(const int32_t* duties, const int32_t* g0s, const int32_t* g255s, int32_t n, const int32_t* codes);
  int32_t InkCount() const { return static_cast<int32_t>(m_tables.size()); }
  // The ink index of a code; 0 for a code not in the list.
  int32_t IndexOf(int32_t code) const;
  int32_t Amount(int32_t ink, uint8_t gradation) const { return m_amounts[static_cast<size_t>(ink)][gradation]; }
  const CDoubleGammaTable& Gamma(int32_t ink) const { return *m_tables[static_cast<size_t>(ink)]; }

 private:
  std::vector<int32_t> m_code_map = std::vector<int32_t>(kInkCodeLimit, 0);
  std::vector<std::unique_ptr<CDoubleGammaTable>> m_tables;
  std::vector<std::array<int32_t, 256>> m_amounts;
};

class CTotalInk {
 public:
  CTotalInk() = default;
  virtual ~CTotalInk() = default;

  int32_t Initialize(int32_t n, const int32_t* codes, int32_t m, const int32_t* total_codes,
                     const CInkAmountConverter* converter);
  // The sum over the counted inks of the amount of that ink's gradation in
  // the pixel: a 32-bit value per ink (its low byte), a pointer per ink, or
  // a byte per ink, indexed by ink index; `count` values are read at most.
  int32_t CalcTotalInk(const int32_t* pixel, int32_t count);
  int32_t CalcTotalInk(const uint8_t* const* pixel, int32_t count);
  int32_t CalcTotalInk(const uint8_t* pixel, int32_t count);

  int32_t CountedInks() const { return static_cast<int32_t>(m_index.size()); }
  int32_t CountedIndex(int32_t k) const { return m_index[static_cast<size_t>(k)]; }
  int32_t Total() const { return m_total; }
  const CInkAmountConverter* Converter() const { return m_converter; }

 private:
  template <typename Gradation>
  int32_t Sum(int32_t count, Gradation gradation);

  const CInkAmountConverter* m_converter = nullptr;
  std::vector<int32_t> m_amount;
  std::vector<int32_t> m_index;
  int32_t m_total = 0;
};
