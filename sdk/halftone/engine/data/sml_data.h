#pragma once

// Dot-size (SML) data: per output ink and input grade how often each drop
// size fires (generate rates in 1/4080), the drop weights and the correction
// record whose target ink-amount tables calibration, precision correction
// and multi-duty change. The binarizers read per-line tables derived from
// these (see sml_table.h).

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"

struct SmlSetting {
  int32_t addDotRateFlag;
  int32_t smlOrderType;
  int32_t smlOutdot;
  int32_t smlDirectCalib;
};

constexpr int32_t kSmlMaxDots = 6;
constexpr int32_t kSmlGrades = 256;
constexpr int32_t kSmlGrades16 = 0x10000;
constexpr uint32_t kSmlMaxRate = 4080;

struct SmlColorData {
  int32_t gradNum;
  int32_t dotNum;
  int32_t dotWeight[kSmlMaxDots];
  uint32_t* generateRate;  // gradNum x dotNum, grade-major
  SmlSetting* smlSetting;
  int32_t doubleGamma0;
  int32_t doubleGamma255;
  int32_t orgDoubleGamma0;
  int32_t orgDoubleGamma255;
};

struct SmlData {
  SmlColorData color[32];
};

struct CrctSmlData {
  uint32_t* weightTable[32][3];  // nominal, corrected, final amounts per grade
  uint32_t* tableBlock;
  int32_t srcSelect[32];
  int32_t dstSelect[32];
  int32_t duty[32];
  int32_t invalid;
  int32_t gradNum;
};

struct SmlDataSet {
  SmlData* sml;
  CrctSmlData* crct;
  SmlData* mnvlSml;
};
