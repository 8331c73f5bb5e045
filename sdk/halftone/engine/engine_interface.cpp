#include "sdk/halftone/engine/engine_interface.h"

#include <cstring>

#include "sdk/halftone/engine/binarize/text_enhance.h"
#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/convert/color_convert.h"
#include "sdk/halftone/engine/data/data_controller.h"
#include "sdk/halftone/engine/ht_controller.h"
#include "sdk/halftone/engine/lut/tvr2_lut.h"
#include "sdk/halftone/kernels/conversion_settings.h"
#include "sdk/halftone/resources/reader/read_controller.h"

namespace {

constexpr int32_t kDirectInkFormat = 2;

EngineInstance* Instance(QRT_CPR_HANDLE handle) { return static_cast<EngineInstance*>(handle); }

bool CallbacksComplete(const _QRT_CALLBACK_FUNC* c) {
  return c->copy_memory != nullptr && c->fill_memory != nullptr && c->compare_memory != nullptr &&
         c->copy_string != nullptr && c->compare_strings != nullptr && c->compare_strings_n != nullptr &&
         c->string_length != nullptr && c->string_to_integer != nullptr;
}

// A copy of an option record into a block of the instance, through the
// caller's copy utility.
const uint8_t* CopyRecord(EngineInstance* e, const uint8_t* source, uint32_t size) {
  auto* copy = static_cast<uint8_t*>(Mgr_AllocMem(e->memory, size));
  if (copy == nullptr) return nullptr;
  e->callbacks.copy_memory(copy, source, size);
  return copy;
}

int32_t CopyOptionRecords(EngineInstance* e) {
  _QRT_CPR_OPTION_INFO& o = e->optionInfo;
  if (o.printer_id != nullptr) {
    const int32_t size = Dcs_GetCrctIdRecordSize(o.printer_id);
    if (size <= 0) return 2060001;
    e->copySizes.printerId = static_cast<uint32_t>(size);
    o.printer_id = CopyRecord(e, o.printer_id, e->copySizes.printerId);
    if (o.printer_id == nullptr) return 2060001;
  }
  if (o.calib_table != nullptr) {
    e->copySizes.calibTable = CPR_LeToUint32(o.calib_table);
    o.calib_table = CopyRecord(e, o.calib_table, e->copySizes.calibTable);
    if (o.calib_table == nullptr) return 2060002;
  }
  if (o.user_spec_color != nullptr) {
    e->copySizes.userSpecColor = QRT_CPR_UserSpecColorSize(o.user_spec_color);
    o.user_spec_color = CopyRecord(e, o.user_spec_color, e->copySizes.userSpecColor);
    if (o.user_spec_color == nullptr) return 2060003;
  }
  return 0;
}

int32_t SetCreateParamInfo(EngineInstance* e, const _QRT_CPR_IMAGE_INFO* image, const _QRT_CPR_HALFTONE_INFO* halftone,
                           const _QRT_CPR_OPTION_INFO* option, const _QRT_CALLBACK_FUNC* callbacks, uint32_t mode,
                           uint32_t area_num, const ClrMgr* colours) {
  if (halftone == nullptr || option == nullptr) return 21000;
  if (Cgr_GetColorIOFormat(colours) == kDirectInkFormat) {
    if (CPR_IsIntentMNVL(halftone->intent_type) != 0) return 21001;
    if (option->calib_table != nullptr || option->printer_id != nullptr) return 21002;
  }
  if (mode == kPrintDataTvr2 && area_num > 2) return 21003;
  e->imageInfo = *image;
  e->halftoneInfo = *halftone;
  e->callbacks = *callbacks;
  e->optionInfo = *option;
  if (const int32_t copied = CopyOptionRecords(e); copied != 0) {
    QRT_CPR_SetErrorInfo(copied);
    return copied;
  }
  e->printDataType = mode;
  e->areaCount = area_num;
  return 0;
}

void SetDefaultSettings(ValueSettings* s) {
  Cnv_SetQRTColorCvtWPrintParamDefaultValue(&s->wPrintParam);
  std::memset(s->patternDither, 0, sizeof(s->patternDither));
  s->pixelUnderWhite = 0;
  s->reductionMethod = -1;
  s->textEnhance = 0;
}

bool PatternDitherSet(const ValueSettings& s) {
  for (const auto& area : s.patternDither) {
    for (int32_t v : area) {
      if (v >= 1 && v <= 255) return true;
    }
  }
  return false;
}

// The job block's checks by print-data type; false refuses the job.
bool CheckJobSetting(const EngineInstance* e, _QRT_CPR_JOB_SETTING* job) {
  if (job->InkElement != 1 && job->InkElement != 2) return false;
  if (e->printDataType == kPrintDataTvr2) {
    // The host binarizer reads row-ordered matrices only.
    if (job->DitherOrderType != 0) return false;
    if (job->InkElement != 2) return true;
    const ValueSettings& s = e->settings;
    return CPR_IsHtTypeHybridED(e->halftoneInfo.ht_type) == 0 && !PatternDitherSet(s) &&
           s.wPrintParam.w_output_type == -1 && s.pixelUnderWhite == 0 && s.textEnhance == 0;
  }
  if (e->printDataType == kPrintDataTvr3) {
    if (job->SlutTableType < 0 || job->SlutTableType > 2) return false;
    if (job->SlutVersion != 1 && job->SlutVersion != 2) return false;
    if (e->areaCount >= 2 && job->SlutVersion != 2) return false;
    if (job->SmlVersion != 2 && job->SmlVersion != 3) return false;
  }
  auto zero_or_one = [](int32_t v) { return v == 0 || v == 1; };
  if (job->GridTableType != 0 && job->GridTableType != 256) return false;
  if (job->DitherOutbit != 12) return false;
  if (!zero_or_one(job->DitherOrderType) || !zero_or_one(job->SmlDirectCalib) || !zero_or_one(job->SmlOrderType)) {
    return false;
  }
  if (job->SmlOutdot != 1 && job->SmlOutdot != 3) return false;
  if (!(e->halftoneInfo.output_type == 0 && e->halftoneInfo.bit_per_color == 1)) job->SmlOutdot = 3;
  return zero_or_one(job->MnvlLevelTable);
}

// The index keys of the job's print mode, from the halftone information:
// colour flag, media, document type, sub type, halftone, resolutions, bits.
PrintModeKeys KeysOf(const _QRT_CPR_HALFTONE_INFO& h) {
  return PrintModeKeys{{h.output_type != 0 ? 1 : 0, h.media_type, h.intent_type, h.cm_sub_type, h.ht_sub_type,
                        h.h_resolution, h.v_resolution, h.bit_per_color}};
}

struct JobObjects {
  ClrMgr* colours = nullptr;
  HtController* controller = nullptr;
  DataController* data = nullptr;
  Tvr2Data* tvr2 = nullptr;
};

int32_t BuildJob(EngineInstance* e, ResReadController* reader, _QRT_CPR_JOB_SETTING* job, JobObjects* out) {
  const PrintModeKeys keys = KeysOf(e->halftoneInfo);
  if (Rsc_FindPrintMode(reader, &keys) != 0) return 60003;
  const int32_t black = Rsc_GetBlackInkCode(reader);
  if (black == -1) return 60003;
  out->colours = Cgr_CreateClrMgr(e->halftoneInfo.output_type, e->halftoneInfo.bit_per_color, black, e->memory);
  if (out->colours == nullptr) {
    QRT_CPR_SetErrorInfo(2020002);
    return 60003;
  }
  if (Rsc_ReadAllResource(reader, &keys, out->colours) != 0) return 60003;
  out->controller = Htc_CreateHtController(&e->imageInfo, &e->halftoneInfo, &e->optionInfo, &e->settings, job,
                                           out->colours, e->memory);
  if (out->controller == nullptr) return 60004;
  out->data = Dcm_CreateController(reader, out->controller, &e->halftoneInfo, &e->optionInfo, job, &e->settings,
                                   e->printDataType, static_cast<int32_t>(e->areaCount), &e->callbacks, out->colours,
                                   e->memory);
  if (out->data == nullptr) return 60005;
  switch (e->printDataType) {
    case kPrintDataRh:
      return 60008;  // the RH form is not built
    case kPrintDataTvr3:
      return 60007;  // the printer-side screening data is not built
    case kPrintDataTvr2:
      out->tvr2 = P2m_CreateTVR2Data(out->controller, out->data, &e->imageInfo, &e->halftoneInfo, &e->optionInfo,
                                     &e->settings, job, out->colours, e->memory, e->copySizes.userSpecColor);
      return out->tvr2 == nullptr ? 60006 : 0;
    default:
      return 60009;
  }
}

int32_t CopyCodes(const ClrMgr* colours, int8_t* codes) {
  const int32_t n = Cgr_GetRealOutputColorNum(colours);
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t code = Cgr_GetRealOutputColorCode(colours, i);
    if ((code & 0xFF) == 0xFF) return 0;
    codes[i] = static_cast<int8_t>(code);
    ++count;
  }
  return count;
}

}  // namespace

uint32_t QRT_CPR_UserSpecColorSize(const uint8_t* record) {
  if (record == nullptr) return 0;
  const uint32_t width = record[1] == 2 ? 2 : 1;
  return 4 + uint32_t{record[0]} * CPR_LeToUint16(record + 2) * width;
}

int32_t QRT_CPR_GetOutputColorOrderRough(int32_t output_type, int8_t* codes, const _QRT_CALLBACK_FUNC* callbacks) {
  if (codes == nullptr || callbacks == nullptr) return 0;
  MemMgr* memory = Mgr_CreateMemMgr(callbacks->allocate, callbacks->free, callbacks->fill_memory);
  if (memory == nullptr) return 0;
  ClrMgr* colours = Cgr_CreateClrMgr(output_type, 1, 0, memory);
  if (colours == nullptr) colours = Cgr_CreateClrMgr(output_type, 34, 0, memory);
  const int32_t count = colours != nullptr ? CopyCodes(colours, codes) : 0;
  Mgr_DeleteMemMgr(memory);
  return count;
}

int32_t QRT_CPR_CreateInstance(QRT_CPR_HANDLE* handle, const _QRT_CPR_IMAGE_INFO* image,
                               const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                               const _QRT_CALLBACK_FUNC* callbacks, uint32_t mode, uint32_t area_num) {
  if (handle == nullptr || image == nullptr || halftone == nullptr || callbacks == nullptr) return 20001;
  *handle = nullptr;
  if (!CallbacksComplete(callbacks)) {
    QRT_CPR_SetErrorInfo(2030001);
    return 20002;
  }
  _QRT_CPR_OPTION_INFO defaults{};
  if (option == nullptr) {
    QRT_CPR_GetDefaultValue(&defaults);
    option = &defaults;
  }
  MemMgr* memory = Mgr_CreateMemMgr(callbacks->allocate, callbacks->free, callbacks->fill_memory);
  if (memory == nullptr) {
    QRT_CPR_SetErrorInfo(2030002);
    return 20003;
  }
  auto fail = [memory](int32_t code) {
    Mgr_DeleteMemMgr(memory);
    return code;
  };
  // An instance needs at least one area; a count beyond the engine's 64
  // resource areas has nothing to read.
  if (area_num < 1 || area_num > 64) return fail(20005);
  ClrMgr* colours = Cgr_CreateClrMgr(halftone->output_type, halftone->bit_per_color, 0, memory);
  if (colours == nullptr) return fail(20008);
  auto* e = static_cast<EngineInstance*>(Mgr_AllocMem(memory, sizeof(EngineInstance)));
  if (e == nullptr) return fail(20004);
  e->memory = memory;
  if (SetCreateParamInfo(e, image, halftone, option, callbacks, mode, area_num, colours) != 0) return fail(20005);
  ValueSettings& s = e->settings;
  s.mdfTable = static_cast<uint32_t*>(Mgr_AllocMem(memory, area_num * 32 * sizeof(uint32_t)));
  s.additionalLut = static_cast<AdditionalLut*>(Mgr_AllocMem(memory, area_num * sizeof(AdditionalLut)));
  s.clearFlag = static_cast<int32_t*>(Mgr_AllocMem(memory, area_num * sizeof(int32_t)));
  if (s.mdfTable == nullptr || s.additionalLut == nullptr || s.clearFlag == nullptr) return fail(20006);
  for (uint32_t a = 0; a < area_num; ++a) std::memcpy(s.mdfTable + a * 32, e->optionInfo.multi_duty, 32 * 4);
  SetDefaultSettings(&s);
  e->dataController = static_cast<DataController*>(Mgr_AllocMem(memory, sizeof(DataController)));
  if (e->dataController == nullptr) return fail(20007);
  Cgr_DeleteClrMgr(colours, memory);
  *handle = e;
  return 0;
}

int32_t QRT_CPR_SetValue(QRT_CPR_HANDLE instance, int32_t id, int32_t area, const void* value) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr) return 50001;
  if (value == nullptr) return 50002;
  const auto area_count = static_cast<int32_t>(e->areaCount);
  if (area != -1 && (area < 0 || area >= area_count)) return 50003;
  ClrMgr* colours = Cgr_CreateClrMgr(e->halftoneInfo.output_type, e->halftoneInfo.bit_per_color, 0, e->memory);
  if (colours == nullptr) return 50004;
  const bool direct = Cgr_GetColorIOFormat(colours) == kDirectInkFormat;
  ValueSettings& s = e->settings;
  int32_t result = 0;
  switch (id) {
    case QRT_CPR_VALUE_MDF:
      result = Dcm_SetMDFValue(s.mdfTable, area, area_count, static_cast<const uint32_t*>(value));
      break;
    case QRT_CPR_VALUE_CLEAR_FLAG:
      result = direct ? 50006
                      : Dcm_SetClearFlag(s.clearFlag, area, area_count, static_cast<const int32_t*>(value),
                                         e->halftoneInfo.output_type, &e->callbacks);
      break;
    case QRT_CPR_VALUE_ADDITIONAL_LUT:
      result = Dcm_SetCopyAdditionalLUT(s.additionalLut, area, area_count, &s, static_cast<const AdditionalLut*>(value),
                                        e->printDataType, e->memory);
      break;
    case QRT_CPR_VALUE_PATTERN_DITHER: {
      if (direct) {
        result = 50014;
      } else if (area > 1) {
        result = 50015;
      } else {
        PatternDitherInks inks;
        inks.ink1_position = Cgr_GetOutputColorOrder(colours, 1);
        inks.ink2_position = Cgr_GetOutputColorOrder(colours, 2);
        result = Cnv_SetPatternDitherInfo(s.patternDither, area, static_cast<const uint32_t*>(value), inks) != 0
                     ? 0
                     : 50016;
      }
      break;
    }
    case QRT_CPR_VALUE_REDUCTION_METHOD:
      result = Cnv_SetReductionMethod(&s.reductionMethod, static_cast<const int32_t*>(value),
                                      e->halftoneInfo.h_expansion) != 0
                   ? 0
                   : 50019;
      break;
    case QRT_CPR_VALUE_TEXT_ENHANCE:
      result = Txe_SetTextEnhance(&s.textEnhance, static_cast<const int32_t*>(value), &e->halftoneInfo, colours) != 0
                   ? 0
                   : 50020;
      break;
    case QRT_CPR_VALUE_WPRINT_OUTPUT:
      result = direct ? 50007
                      : Cnv_SetColorCvtWPrintOutputInfo(&s.wPrintParam, static_cast<const int32_t*>(value)) != 0
                            ? 0
                            : 50008;
      break;
    case QRT_CPR_VALUE_WPRINT_W:
      result = direct ? 50010
                      : Cnv_SetColorCvtWPrintWInfo(&s.wPrintParam, static_cast<const uint32_t*>(value)) != 0 ? 0
                                                                                                               : 50011;
      break;
    case QRT_CPR_VALUE_WPRINT_REDUCTION:
      result = direct ? 50012
                      : Cnv_SetColorCvtWPrintReductionInfo(&s.wPrintParam,
                                                           static_cast<const WPrintReductionInfo*>(value),
                                                           e->memory) != 0
                            ? 0
                            : 50013;
      break;
    case QRT_CPR_VALUE_PIXEL_UNDER_WHITE:
      result = direct ? 50017
                      : Cnv_SetPixelUnderWhiteMode(&s.pixelUnderWhite, static_cast<const int32_t*>(value),
                                                   e->imageInfo.input_type) != 0
                            ? 0
                            : 50018;
      break;
    default:
      result = 50005;
      break;
  }
  Cgr_DeleteClrMgr(colours, e->memory);
  return result;
}

int32_t QRT_CPR_StartJob(QRT_CPR_HANDLE instance, _QRT_CPR_JOB_SETTING* job) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr) return 60001;
  if (job == nullptr || !CheckJobSetting(e, job)) return 60002;
  // A job is started once: its copies of the option records are released
  // at the end of the start.
  if (e->htController != nullptr) return 60002;
  if (Cnv_CheckColorCvtWPrintParam(&e->settings.wPrintParam) == 0) return 60002;
  ResReadController* reader = Rsc_CreateResReadController(&e->callbacks, e->memory);
  if (reader == nullptr) return 60003;
  JobObjects built;
  const int32_t result = BuildJob(e, reader, job, &built);
  if (result != 0) {
    Rsc_DeleteResReadController(reader);
    return result;
  }
  e->colorManager = built.colours;
  e->htController = built.controller;
  e->dataController = built.data;
  e->tvr2Data = built.tvr2;
  if (Rsc_DeleteResReadController(reader) != 0) return 60010;
  if (Mgr_FreeMem(e->memory, const_cast<uint8_t*>(e->optionInfo.printer_id)) != 0) return 60011;
  e->optionInfo.printer_id = nullptr;
  if (Mgr_FreeMem(e->memory, const_cast<uint8_t*>(e->optionInfo.calib_table)) != 0) return 60012;
  e->optionInfo.calib_table = nullptr;
  return 0;
}

int32_t QRT_CPR_SetBRSFunc(QRT_CPR_HANDLE instance, const _QRT_CPR_BRS_FUNC* brs) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr) return 3000001;
  return Htc_SetBrs(e->htController, brs) != 0 ? 3000002 : 0;
}

int32_t QRT_CPR_SetDataShiftFunc(QRT_CPR_HANDLE instance, const _QRT_CPR_DATASHIFT_FUNC* shift) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr) return 3010001;
  return Htc_SetDataShift(e->htController, shift) != 0 ? 3010002 : 0;
}

int32_t QRT_CPR_StartPage(QRT_CPR_HANDLE instance) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr) return 80001;
  return Htc_StartPage(e->htController) != 0 ? 80002 : 0;
}

int32_t QRT_CPR_Halftone(QRT_CPR_HANDLE instance, uint8_t** output_buffer, int32_t* generate_flag,
                         const uint8_t* const* input_buffer, const uint8_t* const* intent_data, int32_t h_size,
                         int32_t h_offset, int32_t v_size, int32_t v_position) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr) return 90001;
  return Htc_Halftone(e->htController, output_buffer, generate_flag, input_buffer, intent_data, h_size, h_offset,
                      v_size, v_position) != 0
             ? 90002
             : 0;
}

int32_t QRT_CPR_ConvertColor(QRT_CPR_HANDLE instance, void** ink_buffer, int32_t* start_offset, int32_t* data_size,
                             const uint8_t* const* input_buffer, const uint8_t* const* intent_data, int32_t h_size,
                             int32_t h_offset, int32_t v_size, int32_t v_position) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr) return 90501;
  return Htc_ConvertColor(e->htController, ink_buffer, start_offset, data_size, input_buffer, intent_data, h_size,
                          h_offset, v_size, v_position) != 0
             ? 90502
             : 0;
}

int32_t QRT_CPR_EndPage(QRT_CPR_HANDLE instance) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr) return 81001;
  return Htc_EndPage(e->htController) != 0 ? 81002 : 0;
}

int32_t QRT_CPR_GetOutputColorOrder(QRT_CPR_HANDLE instance, int8_t* codes) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr || codes == nullptr || e->colorManager == nullptr) return 0;
  return CopyCodes(e->colorManager, codes);
}

int32_t QRT_CPR_GetOutputBufferSize(QRT_CPR_HANDLE instance, int32_t* sizes) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr || sizes == nullptr) return 91001;
  const int32_t n = Cgr_GetRealOutputColorNum(e->colorManager);
  if (n <= 0) return 91002;
  for (int32_t i = 0; i < n; ++i) {
    sizes[i] = Htc_GetWriteOutBufSize(e->htController, i);
    if (sizes[i] == 0) return 91003;
  }
  return 0;
}

int32_t QRT_CPR_GetInkBufferSize(QRT_CPR_HANDLE instance, int32_t* size) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr || size == nullptr) return 91501;
  *size = Htc_GetWriteInkBufSize(e->htController);
  return *size == 0 ? 91502 : 0;
}

int32_t QRT_CPR_GetDotCount64(QRT_CPR_HANDLE /*instance*/, uint64_t* /*count*/) { return 92003; }

int32_t QRT_CPR_GetDoubleGamma(QRT_CPR_HANDLE instance, int32_t area, int8_t ink_code, int32_t* lut0, int32_t* lut255,
                               int32_t* sml0, int32_t* sml255, int32_t* dec0, int32_t* dec255) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr) return 92501;
  if (area < 0 || static_cast<uint32_t>(area) >= e->dataController->areaCount) return 92502;
  return Dcm_GetDoubleGamma(e->dataController, e->htController, e->colorManager, area, ink_code, lut0, lut255, sml0,
                            sml255, dec0, dec255);
}

int32_t QRT_CPR_GetSlutGeneralValue(QRT_CPR_HANDLE instance, _QRT_CPR_SLUT_GENERALVALUE* value) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr) return 200001;
  if (value == nullptr) return 200002;
  // No screening data is built for any job yet.
  return 200003;
}

int32_t QRT_CPR_GetSlut(QRT_CPR_HANDLE instance, const uint8_t** data, int32_t* size) {
  EngineInstance* e = Instance(instance);
  if (e == nullptr) return 210001;
  if (data == nullptr) return 210002;
  if (size == nullptr) return 210003;
  return 210004;
}

int32_t QRT_CPR_GetColorConvertData(QRT_CPR_HANDLE instance, void* ink_values, const void* colour, int32_t area,
                                    const _QRT_CPR_IMAGE_INFO* image) {
  EngineInstance* e = Instance(instance);
  if (colour == nullptr || ink_values == nullptr || e == nullptr || image == nullptr) return 93002;
  if (e->printDataType != kPrintDataTvr2 && e->printDataType != kPrintDataTvr3) return 93003;
  if (image->input_type != 3 && image->input_type != 4) return 93004;
  const int32_t n = Cgr_GetRealOutputColorNum(e->colorManager);
  if (n <= 0) return 93005;
  if (area < 0 || static_cast<uint32_t>(area) >= e->dataController->areaCount) return 93006;
  return Htc_GetHalftoneColorConvertData(e->htController, e->colorManager, ink_values, colour, image->input_type,
                                         image->element_size, area, n) != 0
             ? 93007
             : 0;
}

int32_t QRT_CPR_EndJob(QRT_CPR_HANDLE instance) { return Instance(instance) == nullptr ? 70001 : 0; }

void QRT_CPR_DeleteInstance(QRT_CPR_HANDLE instance) {
  EngineInstance* e = Instance(instance);
  if (e != nullptr) Mgr_DeleteMemMgr(e->memory);
}
