#pragma once

// Dot-size (SML) data: per output ink and input grade how often each drop
// size fires (generate rates in 1/4080), the drop weights and the correction
// record whose target ink-amount tables calibration, precision correction
// and multi-duty change. The binarizers read per-line tables derived from
// these (see sml_table.h).

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"
#include "sdk/halftone/resources/parsers/sml_parser.h"

struct SmlSetting {
  int32_t addDotRateFlag;
  int32_t smlOrderType;
  int32_t smlOutdot;
  int32_t smlDirectCalib;
};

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

struct ClrMgr;
struct HtController;
struct LutResParser;
struct ResReadController;
struct SmlResParser;

// Printer identification and calibration-table views over the option block.
struct CrctId {
  int32_t length;
  const uint8_t* bytes;
};

struct ClbTbl {
  const uint8_t* table;
  int32_t count;
};

// Builds one SmlDataSet per area for the SML kind into out[area].
int32_t Dcs_CreateSmlDataMgr(SmlDataSet** out, const ResReadController* reader, const HtController* controller,
                             const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                             const ValueSettings* settings, const _QRT_CPR_JOB_SETTING* job,
                             const _QRT_CALLBACK_FUNC* callbacks, uint32_t print_data_type, int32_t area_count,
                             int32_t kind, int32_t mdf_flag, const ClrMgr* colours, MemMgr* memory);
SmlData* Dcs_CreateSmlData(const SmlResParser* sml, const LutResParser* lut, const HtController* controller,
                           uint32_t print_data_type, const _QRT_CPR_JOB_SETTING* job, const ClrMgr* colours,
                           MemMgr* memory);
SmlData* Dcs_CreateMNVLSmlData(const SmlData* sml, const ClrMgr* colours, MemMgr* memory);
CrctSmlData* Dcs_CreateCrctSmlData(const SmlData* sml, const ClrMgr* colours, MemMgr* memory);
int32_t Dcs_DecodeSml(SmlData* sml, CrctSmlData* crct, const LutResParser* lut, const _QRT_CPR_JOB_SETTING* job,
                      const ClrMgr* colours, MemMgr* memory);
int32_t Dcs_MakeCrctWeightTable(CrctSmlData* crct, const SmlData* sml, const ResReadController* reader, int32_t area,
                                int32_t mdf_flag, const _QRT_CPR_HALFTONE_INFO* halftone,
                                const _QRT_CPR_OPTION_INFO* option, const ValueSettings* settings,
                                const _QRT_CALLBACK_FUNC* callbacks, const ClrMgr* colours);
int32_t Dcs_GetSmlDoubleGamma(const SmlDataSet* set, const ClrMgr* colours, int32_t ink_code, int32_t* org0,
                              int32_t* org255, int32_t* dec0, int32_t* dec255);
int32_t Dcs_GetSmlUnderDecimalBit(int32_t grades);

void Dcss_MakeInkWeightTable(uint32_t* out, const SmlColorData* colour, const uint32_t coefficient[kSmlMaxDots]);
uint32_t Dcss_Interpolation(const uint32_t* table, int32_t grades, int32_t position);
int32_t Dcss_GetSmlIndex(const uint32_t* table, int32_t grades, uint32_t amount, int32_t start);

CrctId Dcs_CreateCrctIdParser(const uint8_t* printer_id);
int32_t Dcs_IsCrctIdAllZero(const CrctId* id);
int32_t Dcs_GetCrctId(const CrctId* id, int32_t position);
ClbTbl Dcs_CreateClbTblParser(const uint8_t* calib_table);
const uint8_t* Dcs_SearchCalibTable(const ClbTbl* table, int32_t ink_code);
int32_t Dcs_GetCalibData(const uint8_t* curve, int32_t grade);

// Bytes a printer identification record occupies by its own header (0 for
// an invalid form byte); the copy of the option block takes this many.
int32_t Dcs_GetCrctIdRecordSize(const uint8_t* printer_id);
