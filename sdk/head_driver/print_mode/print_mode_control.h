#pragma once

// CPrintModeControl: the plug-in's single entry to the print-mode information.
// It loads the main print-mode index and an optional added-media index,
// checks the signatures of resource files, enumerates print modes and serves
// their values, with the plug-in's result codes. CPMIndexTable below it
// decides which of the two indexes answers.

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/head_driver/print_mode/pmi_resource_reader.h"

// Resource kinds that CheckFormat tells apart by their signature.
enum : int32_t {
  PMI_KIND_PRINT_MODE_INDEX = 0,    // "PMID"
  PMI_KIND_ADDED_MEDIA_INDEX = 1,   // "TVMI"
  PMI_KIND_HALFTONE_RESOURCE = 2,   // "JAR"
  PMI_KIND_ADDED_MEDIA_HALFTONE = 3,// "TKSP"
  PMI_KIND_MICROWEAVE_RESOURCE = 4, // "MWR"
};

// The plug-in code for a container code: the low 16 bits kept, the class and
// the print-mode component added by the container code's second byte.
int32_t ConvertHrErrorCode(uint32_t code);

class CPMIndexTable {
 public:
  // Container codes. Either block may be missing; added media needs a main
  // index loaded before, since the model codes are compared.
  uint32_t LoadPmIndex(const void* main_bytes, uint32_t main_size, const void* added_bytes, uint32_t added_size);
  uint32_t LoadPmIndex(const char* main_path, const char* added_path);
  void ClearTvmcPmIndex();

  uint32_t GetSignature(char* buffer, uint32_t* count) { return m_main.GetSignature(buffer, count); }
  uint32_t EnumPublicPmItem(int32_t* buffer, uint32_t capacity, uint32_t* count) {
    return m_main.EnumPublicPmItem(buffer, capacity, count);
  }
  uint32_t EnumPmItem(int32_t* buffer, uint32_t capacity, uint32_t* count) {
    return m_main.EnumPmItem(buffer, capacity, count);
  }
  uint32_t EnumConvInfo(std::vector<std::vector<CONVERTTABLE_INFO>>* tables) { return m_main.EnumConvInfo(tables); }
  uint32_t EnumParamIDInfo(void* buffer, uint32_t* count, uint32_t* size) {
    return m_main.EnumParamIDInfo(buffer, count, size);
  }

  int32_t GetPrintIndexNum();
  uint32_t EnumPmIndex(uint32_t n, int32_t* id);
  uint32_t GetPmItemInfo(int32_t print_mode, int32_t info_id, uint32_t* type, uint32_t* count, void* buffer,
                         uint32_t capacity);
  uint32_t GetSupportIntent(int32_t print_mode, int32_t* buffer, uint32_t capacity, uint32_t* count);
  uint32_t EnumCustomParamIDInfo(int32_t print_mode, void* buffer, uint32_t* count, uint32_t* size);

  CPmiResourceReader& Main() { return m_main; }
  CPmiResourceReader& Added() { return m_added; }

 private:
  uint32_t CheckModelCodes();
  // The main print mode an added-media print mode extends.
  uint32_t BaseOf(int32_t print_mode, int32_t* base);

  CPmiResourceReader m_main;
  CPmiResourceReader m_added;
};

class CPrintModeControl {
 public:
  // Plug-in codes from here on.
  int32_t LoadPmIndex(const char* main_path, const char* added_path);
  int32_t LoadPmIndex(const void* main_bytes, uint32_t main_size, const void* added_bytes, uint32_t added_size);
  static int32_t CheckFormat(const void* bytes, uint32_t size, int32_t kind);
  static int32_t CheckFormat(const char* path, int32_t kind);
  void ClearTvmcPmIndex() { m_table.ClearTvmcPmIndex(); }
  int32_t GetPrintIndexNum() { return m_table.GetPrintIndexNum(); }

  int32_t EnumPmIndex(int32_t* buffer, int32_t capacity, int32_t* count);
  int32_t EnumPublicPmInfoID(int32_t* buffer, int32_t capacity, int32_t* count);
  int32_t GetPublicPmInfoValue(int32_t print_mode, int32_t info_id, void* buffer, int32_t capacity, int32_t* count);
  int32_t GetPmInfoValue(int32_t print_mode, int32_t info_id, void* buffer, int32_t capacity, int32_t* count);
  int32_t GetSupportIntent(int32_t print_mode, int32_t* buffer, int32_t capacity, int32_t* count);
  int32_t EnumConvInfo(std::vector<std::vector<CONVERTTABLE_INFO>>* tables);
  int32_t EnumParamIDInfo(void* buffer, uint32_t* count, uint32_t* size);
  int32_t EnumCustomParamIDInfo(int32_t print_mode, void* buffer, uint32_t* count, uint32_t* size);
  int32_t EnumPmInfoValue(int32_t print_mode, PRINTMODE_INFO* buffer, int32_t* count, int32_t* size);

  CPMIndexTable& Table() { return m_table; }

 private:
  static int32_t CheckFormat(CPMIndexTable& scratch, uint32_t load_code, int32_t kind);

  CPMIndexTable m_table;
};

// Where the added-media print-mode index lies inside a media folder.
class CTVMCFilePathCtrl {
 public:
  int Initialize(const char* folder);
  // Kind 0: "<folder>/tvmc_pmi.tdf". 1 on success, 0 for another kind or a
  // folder text without any '/'.
  int GetFilePath(int kind, std::string* path) const;

 private:
  std::string m_folder;
};
