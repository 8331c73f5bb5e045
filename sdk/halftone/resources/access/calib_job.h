#pragma once

// The calibration job the LUT editing drives: it holds one compressed LUT
// resource, applies a calibration and recalculates ink values node by node
// through caller-supplied functions, and hands back the edited LUT resource,
// compressed unless asked otherwise.
//
// Applying a calibration moves every node through a device-link conversion
// built from the calibration profile; that conversion belongs to the
// colour-management code, which installs it with TCALIB_SetApplyFunction.
// Without one, applying a calibration fails as a calibration that cannot be
// applied.

#include <cstdint>
#include <vector>

#include "sdk/halftone/resources/codec/codec_objects.h"
#include "sdk/halftone/resources/tagged/lut_resource.h"

// Codes.
constexpr int32_t TCALIB_OK = 0;
constexpr int32_t TCALIB_ERR_MEMORY = 0x10001;
constexpr int32_t TCALIB_ERR_INSTANCE = 0x20001;
constexpr int32_t TCALIB_ERR_LUT = 0x20002;
constexpr int32_t TCALIB_ERR_SIZE = 0x20003;
constexpr int32_t TCALIB_ERR_COLOUR = 0x20004;
constexpr int32_t TCALIB_ERR_ID = 0x20005;
constexpr int32_t TCALIB_ERR_APPLY = 0x20006;
constexpr int32_t TCALIB_ERR_FLAG = 0x20007;
constexpr int32_t TCALIB_ERR_MISSING = 0x30001;
constexpr int32_t TCALIB_ERR_UNKNOWN = 0x7FFFFFFF;

// Value ids.
constexpr int32_t TCALIB_ID_SOURCE = 0x1000000;
constexpr int32_t TCALIB_ID_UNCOMPRESSED = 0x1000001;
constexpr int32_t TCALIB_ID_CALIBRATION = 0x1000002;
constexpr int32_t TCALIB_ID_INK_FUNCTION = 0x1000003;
constexpr int32_t TCALIB_ID_RESULT = 0x1000004;

// An ink-value function: the channel's new value from all values of a node.
using TCALIB_InkValueFunc = int32_t (*)(uint8_t colour, uint8_t outputs, const uint8_t* colours, const int32_t* values,
                                        int32_t* out, void* user);
// Applies a calibration profile to a LUT resource in place: 0 on success.
using TCALIB_ApplyFunc = int32_t (*)(const uint8_t* profile, uint32_t size, CTKRPLUTResource& lut);
void TCALIB_SetApplyFunction(TCALIB_ApplyFunc apply);

struct _STCALIB_INKVALUE_FUNC_INFO {
  uint8_t colour;
  uint8_t channel;
  TCALIB_InkValueFunc function;
};

class CTCALIBJobCtrl {
 public:
  int32_t Initailize(const uint8_t* bytes, uint32_t size, void* user);
  int32_t GetValue(int32_t id, uint32_t* size, void* buffer) const;
  int32_t SetValue(int32_t id, int32_t colour, uint32_t size, const void* data);
  int32_t Create(int32_t flags);
  void Finalize();

 private:
  int32_t ReadLUTResource(const std::vector<uint8_t>& bytes, CTKRPLUTResource& lut) const;
  int32_t ApplyCalibResource(CTKRPLUTResource& lut) const;
  int32_t ReCalcInkValue(CTKRPLUTResource& lut) const;
  int32_t CreateResultLUTResource(CTKRPLUTResource& lut);
  int32_t CompressLUTResource();

  std::vector<uint8_t> m_source;
  std::vector<uint8_t> m_result;
  std::vector<uint8_t> m_calibration;
  int32_t m_outputs = 0;
  int32_t m_inputs = 0;
  uint8_t m_uncompressed = 0;
  std::vector<_STCALIB_INKVALUE_FUNC_INFO> m_functions;
  void* m_user = nullptr;
};

// The job lives in the first member of the holder.
struct TCALIB_Holder {
  CTCALIBJobCtrl* job;
};

int32_t TCALIB_CreateInstance(TCALIB_Holder* holder, uint32_t size, const uint8_t* bytes, void* user);
int32_t TCALIB_DeleteInstance(TCALIB_Holder* holder);
int32_t TCALIB_GetValue(CTCALIBJobCtrl* job, int32_t id, uint32_t* size, void* buffer);
int32_t TCALIB_SetValue(CTCALIBJobCtrl* job, int32_t id, int32_t colour, uint32_t size, const void* data);
int32_t TCALIB_Create(CTCALIBJobCtrl* job, int32_t flags);
