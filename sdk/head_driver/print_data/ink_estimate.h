#pragma once

// CInkEstimate: the plug-in's wrapper around the dot-count library, which
// turns a page's dot counts into ink amounts. It owns the library binding
// and its instance and keeps the library's state in step with the job.
//
// This build holds the lifecycle the print-data writer drives (binding,
// job, page and repeat brackets, the printed area, reading the amounts);
// the page parameters and dot counts handed to the library come with the
// dot counting of the writers.

#include <cstdint>
#include <memory>

#include "sdk/common/tvhd_page.h"
#include "sdk/head_driver/bindings/sdk_modules.h"

class CDebugLog;
class CPRTInfoSet;

// The library's parameter ids the plug-in reads.
enum : int32_t {
  ANIDS32_AN_INK_ORDER = 0x01010003,
  ANIDS32_AN_INK_AMOUNT = 0x01010004,
};

struct AN_STARTPAGE_PARAM_ST {
  int32_t image_size_x;
  int32_t image_size_y;
  int32_t resolution_x;
  int32_t resolution_y;
};

class CInkEstimate {
 public:
  // Library states.
  enum : int32_t { kNone = 0, kCreated = 1, kJob = 2, kPage = 3, kPageEnded = 4, kJobEnded = 5 };

  CInkEstimate() = default;
  ~CInkEstimate();
  CInkEstimate(const CInkEstimate&) = delete;
  CInkEstimate& operator=(const CInkEstimate&) = delete;

  int32_t Initialize(const char* library_path, const char* resource_path, CDebugLog* log, char* message);
  int32_t StartJob();
  int32_t EndJob();
  int32_t StartPage(CPRTInfoSet* set, const AN_STARTPAGE_PARAM_ST* param);
  int32_t StartRepeatMode();
  int32_t DoRepeat() { return 0; }
  int32_t EndRepeatMode();
  int32_t Terminate();
  void BandOutRect(const tagTVHD_RECT* rect);
  int32_t GetValue(int32_t id, void* buffer, int32_t* count);
  int32_t GetInkAmount(void* buffer, int32_t* count) { return GetValue(ANIDS32_AN_INK_AMOUNT, buffer, count); }

  int32_t GetState() const { return m_state; }
  const tagTVHD_RECT& GetPrintedArea() const { return m_area; }

 private:
  int32_t Fail(const char* text);

  std::unique_ptr<CANModule> m_module;
  std::unique_ptr<char[]> m_library_path;
  CDebugLog* m_log = nullptr;
  char* m_message = nullptr;
  int32_t m_size_x = 0;
  int32_t m_size_y = 0;
  tagTVHD_RECT m_area{-1, -1, -1, -1};
  int32_t m_state = kNone;
  int32_t m_repeat = 0;
};
