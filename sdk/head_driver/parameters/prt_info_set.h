#pragma once

// CPRTInfoSet: the instance's front to its parameter table. Every other part
// of the plug-in reads and writes parameters through it. It initialises the
// table from the print-mode index, the module paths and the integer values of
// the ini file; converts between the public ids of the interface and the
// internal ids; and gives some ids a meaning beyond storage: setting them
// loads a print mode, an added-media index or calibration data, keeps twin
// parameters in step, truncates job texts or filters ink lists.

#include <cstdint>
#include <utility>
#include <vector>

#include "sdk/head_driver/modules_ini/module_paths.h"
#include "sdk/head_driver/parameters/prt_info.h"
#include "sdk/head_driver/print_mode/pm_records.h"

class CDebugLog;
class CPrintModeControl;

class CPRTInfoSet {
 public:
  static constexpr size_t kMessageSize = 2048;
  // Ink lists hold at most this many codes.
  static constexpr int32_t kInkListMax = 20;

  CPRTInfoSet() = default;
  virtual ~CPRTInfoSet() = default;
  CPRTInfoSet(const CPRTInfoSet&) = delete;
  CPRTInfoSet& operator=(const CPRTInfoSet&) = delete;

  void SetPRTInfo(CPRTInfo* table) { m_table = table; }
  void SetPrintModeControl(CPrintModeControl* control) { m_control = control; }
  CPRTInfo* GetPRTInfo() const { return m_table; }
  CPrintModeControl* GetPrintModeControl() const { return m_control; }
  const char* GetErrorText() const { return m_error; }
  void ClearErrorText() { m_error[0] = '\0'; }

  // ---- initialisation and ids
  int32_t InitializeInternalParameter(const std::vector<ST_MODULE_PATH>* paths,
                                      const std::vector<ST_INI_VALUE>* values);
  int32_t InitializeParamIdInfo(int32_t id, const PARAMID_INFO& record);
  static int32_t ConvertOldParamID(int32_t id, int32_t* public_id);
  // Public id to internal id.
  int32_t ConvertParamID(int32_t public_id, int32_t* id) const;
  // Internal id to public id.
  int32_t ConvertParamIDToPublic(int32_t id, int32_t* public_id) const;

  // ---- values
  // The stored values without a copy. Unlike the table, a parameter that
  // holds no value is an error here (0x4000000), so callers can tell a
  // missing value from an empty pointer.
  int32_t GetValue(int32_t id, void** value, int32_t flag) const;
  int32_t GetValueNum(int32_t id, int32_t* count, int32_t flag) const;
  int32_t GetValueWriteBack(int32_t id, void* destination, int32_t* count, int32_t flag) const;
  int32_t SetValue(int32_t id, const void* values, int32_t count, int32_t flag);
  int32_t ResetValue(int32_t id, int32_t flag);
  int32_t CheckValue(int32_t id, const void* values, int32_t count) const;
  int32_t CheckRenge(int32_t id, int32_t value) const;
  int32_t SetJobInformarion(int32_t id, const void* text, int32_t count);
  int32_t CheckTCalibData(int32_t id);
  int32_t GetAppID(const char** text) const;

  // Typed reads for the plug-in's own code: the first value of a 32-bit
  // parameter, or an ink list with its empty places left out.
  bool GetInt(int32_t id, int32_t* value) const;
  int32_t GetInkList(int32_t id, int32_t* codes, int32_t* count) const;

  // ---- interface-log entries
  void DumpAPI_SetValue(CDebugLog* log, int32_t public_id, const void* value, int32_t count) const;
  void DumpAPI_GetValue(CDebugLog* log, int32_t public_id, const void* value, const int32_t* count) const;
  void DumpAPI_PrvSetValue(CDebugLog* log, int32_t id, const void* value, int32_t count) const;
  void DumpAPI_PrvGetValue(CDebugLog* log, int32_t id, const void* value, const int32_t* count) const;

  // The reference callback with the set as its context.
  static int32_t ElementReferenceValue(void* set, int32_t id, void** value, int32_t* size, int32_t* type);

  // ---- print modes
  int32_t SetPrintModeInfo(int32_t print_mode);
  int32_t SetPrintModeInfoSub(int32_t print_mode);
  int32_t SetPrintModeCustomInfo(int32_t print_mode);
  int32_t SetCustomParamIdInfo(int32_t id, const CUSTOM_PARAMID_INFO& record);
  int32_t GetAvalablePrintMode(int32_t* list, int32_t* count);
  int32_t CheckIntentValue(int32_t intent) const;
  int32_t SetTmvcPath(const char* folder);

  // ---- MDF ratios
  static int32_t ConvertMdfRaw2Ratio(int32_t value);
  static int32_t ConvertMdfRatio2Raw(int32_t percent);
  static double ConvertMdfRatio2Real(int32_t percent);
  int32_t SetMdfArrary(const int32_t* values, int32_t count, int32_t mode);
  int32_t SetColorMDF(int32_t percent);
  int32_t SetOneInkMdfRatio(int32_t percent, int32_t ink);
  int32_t CreateMdfArray(const int32_t* values, const int32_t* inks, int32_t count, int32_t* out, int32_t id,
                         int32_t fallback) const;
  int32_t UpdateSpecialMdfRatio(const int32_t* ratios, int32_t count);
  int32_t InvalidMDF(int32_t percent);

  // ---- conversion tables and derived parameters
  int32_t SetInternalParameters();
  int32_t ConvertParamIDValue();
  int32_t ConvertParamIDValue(const CONVERTTABLE_INFO& table, int32_t* matched);
  int32_t CheckConvertCondition(const CONVERTTABLE_INFO& table, int32_t* matched) const;
  int32_t ReadFileToMemory(int32_t id, int32_t path_id);
  int32_t SetMWParameters(int32_t sets);
  int32_t GetWvrcResource(int32_t resource_id, void* buffer, int32_t* size, uint32_t* type = nullptr) const;

 private:
  void SetError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int32_t SetMdfHook(int32_t id, const void* values, int32_t count, int32_t flag);
  // The entry's storage reset as at initialisation: no value for arrays,
  // a cleared scalar.
  static int32_t ResetStorage(ST_IDTABLE_ELEMENT& e);
  int32_t ApplyResolutionTable(const CONVERTTABLE_INFO& table);

  char m_error[kMessageSize] = {};
  CPRTInfo* m_table = nullptr;
  CPrintModeControl* m_control = nullptr;
  std::vector<ST_MODULE_PATH> m_paths;
  std::vector<std::pair<int32_t, int32_t>> m_public_pairs;  // (public id, internal id)
};
