#pragma once

// TCALIB_Wrapper: drives the calibration job for one LUT resource. It
// applies the calibration, then puts the total ink limit and the special
// inks of the ink-amount customizer into the LUT nodes in two passes: a
// collect pass that runs every node through the customizer and records the
// new ink values, and a replay pass that writes them into the LUT.

#include <cstdint>
#include <utility>
#include <vector>

#include "sdk/halftone/resources/access/calib_job.h"
#include "sdk/halftone/resources/gamma/ink_amount_customizer.h"

// The new value of each output channel of one LUT node. Sized for every ink
// the customizer can hold: its ink indexes, and so its special inks'
// indexes, run to 19.
struct REDUCTION_INK_TABLE_ST {
  int32_t value[kCustomizerMaxInks];
};

enum WTCALIBID : int32_t { WTCALIB_LUT = 0, WTCALIB_CALIBRATION = 1, WTCALIB_EDIT_VALUE = 2, WTCALIB_CUSTOMIZER = 3 };

// The job's codes in the library's error classes.
int32_t WTCALIB_ConvErrCode(int32_t code);

class TCALIB_Wrapper {
 public:
  TCALIB_Wrapper() = default;
  ~TCALIB_Wrapper();
  TCALIB_Wrapper(const TCALIB_Wrapper&) = delete;
  TCALIB_Wrapper& operator=(const TCALIB_Wrapper&) = delete;

  int32_t CreateInstance(const uint8_t* bytes, uint32_t size, void* user);
  int32_t DeleteInstance();
  int32_t SetValue(int32_t id, uint32_t size, const void* data);
  // Without a buffer: runs the passes and gives the result's size.
  int32_t GetValue(int32_t id, uint32_t* size, void* buffer);
  int32_t GetLutCalib(uint32_t* size);
  int32_t GetCustomizeInkAmount(uint32_t* size);
  int32_t SetupConvertInkCodeTable(int32_t count, const int32_t* ink_codes, const int32_t* colour_codes);
  int32_t ResetValueLUT();
  int32_t CreateReductionInkTable();
  int32_t CreateReductionLut();
  int32_t EditLut(uint8_t colour, uint8_t channels, const uint8_t* colours, const int32_t* values, int32_t* out);

 private:
  bool HasCalibration() const;
  int32_t InstallFunction(int32_t colour, bool install);
  uint32_t ResultSize() const;

  TCALIB_Holder m_job{nullptr};
  int32_t m_edit_value = 0;
  CInkAmountCustomizer* m_customizer = nullptr;
  CTotalInkLimit2* m_limit = nullptr;
  std::vector<std::pair<int32_t, int32_t>> m_ink_codes;  // ink code, LUT colour code
  bool m_collect = false;
  uint32_t m_nodes = 0;
  std::vector<int32_t> m_counters;
  std::vector<REDUCTION_INK_TABLE_ST> m_records;
};

// The ink-value function the wrapper installs into the job; the user value
// is the wrapper.
int32_t CallBack_EditLut(uint8_t colour, uint8_t channels, const uint8_t* colours, const int32_t* values, int32_t* out,
                         void* user);
