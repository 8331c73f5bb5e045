#pragma once

// The records every part of the halftone engine reads or fills: the parameter
// blocks the caller passes in (with their defaults), the per-instance value
// settings and the instance record behind the engine's opaque handle. The
// callback table, the memory manager and the detail-error slot are declared
// with the engine services, which the resource readers share.

#include <cstdint>

#include "sdk/halftone/kernels/wprint_param.h"
#include "sdk/halftone/resources/engine_services/engine_services.h"

struct _QRT_CPR_IMAGE_INFO {
  int32_t input_type;  // 3 RGB (3-D LUT), 4 CMYK (4-D LUT), 101 or 104..116 direct ink
  int32_t element_size;
  int32_t pixel_offset;
  int32_t intent_offset;
  int32_t h_size_max;
  int32_t image_normalize;
};

constexpr int32_t QRT_CPR_IMAGE_NOT_NORMALIZE = 0;
constexpr int32_t QRT_CPR_IMAGE_NORMALIZE = 1;

struct _QRT_CPR_HALFTONE_INFO {
  int32_t output_type;
  int32_t media_type;
  int32_t intent_type;
  int32_t cm_sub_type;
  int32_t ht_type;
  int32_t h_resolution;
  int32_t v_resolution;
  int32_t bit_per_color;  // low nibble bits per pixel; a high nibble asks for special dot sizes
  int32_t ht_sub_type;
  int32_t h_expansion;
  int32_t v_expansion;
};

struct _QRT_CPR_COLOR_ADJUST_INFO {
  int32_t gamma;
  int32_t brightness;
  int32_t contrast;
  int32_t saturation;
  int32_t r_strength;
  int32_t g_strength;
  int32_t b_strength;
};

struct _QRT_CPR_MNVL_ADJUST_INFO {
  int32_t circle_x;
  int32_t circle_y;
  int32_t mono_gamma;
  int32_t mono_brightness;
  int32_t mono_contrast;
  int32_t shadow_tonality;
  int32_t highlight_tonality;
  int32_t max_od;
  int32_t highlight_point;
};

constexpr int32_t kEngineMduEntries = 32;

struct _QRT_CPR_OPTION_INFO {
  _QRT_CPR_COLOR_ADJUST_INFO color_adj;
  _QRT_CPR_MNVL_ADJUST_INFO mnvl_adj;
  const uint8_t* printer_id;   // form byte, length, identification bytes
  const uint8_t* calib_table;  // first little-endian word: total size
  uint32_t multi_duty[kEngineMduEntries];
  const uint8_t* user_spec_color;
};

struct _QRT_CPR_JOB_SETTING {
  int32_t InkElement;
  int32_t SlutTableType;
  int32_t SlutVersion;
  int32_t SmlVersion;
  int32_t GridTableType;
  int32_t DitherOrderType;
  int32_t DitherOutbit;
  int32_t SmlDirectCalib;
  int32_t SmlOrderType;
  int32_t SmlOutdot;
  int32_t MnvlLevelTable;
};

struct _QRT_CPR_BRS_FUNC {
  void* entries[2];
};

struct _QRT_CPR_DATASHIFT_FUNC {
  void* entries[3];
};

struct _QRT_CPR_SLUT_GENERALVALUE {
  int32_t SlutTotalSize;
  uint8_t Dimension;
  uint8_t LutKind;
  uint16_t LutGrid;
  uint32_t LutGridOffset;
  int32_t LutElementSize;
  int32_t LutSize;
  int32_t LutSizePerColor;
  int32_t GridInformationSize;
  int32_t GridTableSize;
  int32_t PreTableSize;
  int32_t SmlSizePerColor[32];
  uint32_t DitherNum;
  uint64_t DitherSize;
  int32_t DitherOffsetSizePerColor;
  int32_t DitherIndexSizePerColor;
};

// Per-area extra LUT of the RH form: a copy the memory manager owns.
struct AdditionalLut {
  int32_t byteSize;
  int32_t elementSize;
  void* data;
};

// What the engine's set-value call changes; per-area tables have one entry
// per area of the instance.
struct ValueSettings {
  uint32_t* mdfTable;  // area count x 32 words
  AdditionalLut* additionalLut;
  int32_t* clearFlag;
  ColorCvtWPrintParam wPrintParam;
  int32_t patternDither[2][32];
  int32_t pixelUnderWhite;
  int32_t reductionMethod;
  int32_t textEnhance;  // 0 off, 3 on
};

// The duty-factor identifier "DUTY_FACTOR_MODE" as four little-endian words.
extern const uint32_t CPR_DFMODE_ID[4];

struct ClrMgr;
struct HtController;
struct DataController;

// Sizes of the engine's copies of the option block's records, by their own
// headers.
struct OptionCopySizes {
  uint32_t printerId;
  uint32_t calibTable;
  uint32_t userSpecColor;
};

struct EngineInstance {
  MemMgr* memory;
  ClrMgr* colorManager;
  HtController* htController;
  void* rhData;
  void* tvr3Data;
  void* tvr2Data;
  DataController* dataController;
  _QRT_CPR_IMAGE_INFO imageInfo;
  _QRT_CPR_HALFTONE_INFO halftoneInfo;
  _QRT_CPR_OPTION_INFO optionInfo;
  _QRT_CALLBACK_FUNC callbacks;
  uint32_t printDataType;  // 1 TVR2, 2 TVR3 screening data, 4 RH
  uint32_t areaCount;
  ValueSettings settings;
  OptionCopySizes copySizes;
};

// Print-data types of an instance.
constexpr uint32_t kPrintDataTvr2 = 1;
constexpr uint32_t kPrintDataTvr3 = 2;
constexpr uint32_t kPrintDataRh = 4;

// 0, or 10001 without a block.
int32_t QRT_CPR_GetDefaultValue(_QRT_CPR_OPTION_INFO* option);
// 0, or 40001 without a block.
int32_t QRT_CPR_GetDefaultJobSetting(_QRT_CPR_JOB_SETTING* job);
// The detail-error slot under its second name.
int32_t QRTGetErrorInfo(const char** text);

// 1 for the hybrid error-diffusion halftone types 5 and 6.
int32_t CPR_IsHtTypeHybridED(int32_t ht_type);
