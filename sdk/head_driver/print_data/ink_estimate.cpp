#include "sdk/head_driver/print_data/ink_estimate.h"

#include <cstring>
#include <new>

#include "sdk/common/os_file.h"
#include "sdk/common/os_memory.h"
#include "sdk/common/result_code.h"
#include "sdk/head_driver/debug_log/debug_log.h"

namespace {

constexpr int32_t kLibraryFailed = 0x7FC00000;

}  // namespace

CInkEstimate::~CInkEstimate() { Terminate(); }

int32_t CInkEstimate::Fail(const char* text) {
  if (m_message != nullptr) Str_Strcpy(m_message, 2048, text);
  if (m_log != nullptr) m_log->DumpErrSTR(text);
  return kLibraryFailed;
}

int32_t CInkEstimate::Initialize(const char* library_path, const char* resource_path, CDebugLog* log, char* message) {
  if (library_path == nullptr || resource_path == nullptr || message == nullptr) return TVHD_ERR_PARAM;
  Terminate();
  m_log = log;
  m_message = message;
  // The binding keeps the path by reference: this copy outlives it.
  const size_t length = std::strlen(library_path) + 1;
  m_library_path.reset(new (std::nothrow) char[length]);
  if (m_library_path == nullptr) return 0x09C00000;
  std::memcpy(m_library_path.get(), library_path, length);
  m_module.reset(new (std::nothrow) CANModule(m_library_path.get()));
  if (m_module == nullptr) return 0x09C00000;
  const int opened = m_module->Open();
  if (opened == SDK_MODULE_LOAD_FAILED) {
    m_module.reset();
    return 0x06C00000;
  }
  if (opened != SDK_MODULE_OPEN_OK) {
    m_module.reset();
    return 0x07C00000;
  }
  if (!IsFile(resource_path)) {
    m_module.reset();
    return 0x0CC00000;
  }
  if (m_module->CreatInstance(resource_path) != 0) {
    m_module.reset();
    return Fail("Ink consumption calculation create instance error\n");
  }
  m_state = kCreated;
  return 0;
}

int32_t CInkEstimate::StartJob() {
  if (m_module == nullptr) return kLibraryFailed;
  if (m_module->StartJob() != 0) return Fail("Ink consumption calculation start job error\n");
  m_state = kJob;
  return 0;
}

int32_t CInkEstimate::EndJob() {
  if (m_module == nullptr) return kLibraryFailed;
  if (m_repeat != 0) EndRepeatMode();
  if (m_module->EndJob() != 0) return Fail("Ink consumption calculation end job error\n");
  m_state = kJobEnded;
  return 0;
}

int32_t CInkEstimate::StartPage(CPRTInfoSet*, const AN_STARTPAGE_PARAM_ST* param) {
  if (m_module == nullptr) return kLibraryFailed;
  if (m_state == kCreated || m_state == kJobEnded) {
    const int32_t code = StartJob();
    if (code != 0) return code;
  }
  if (param != nullptr) {
    m_size_x = param->image_size_x;
    m_size_y = param->image_size_y;
  }
  m_area = tagTVHD_RECT{-1, -1, -1, -1};
  return 0;
}

int32_t CInkEstimate::StartRepeatMode() {
  if (m_module == nullptr) return kLibraryFailed;
  if (m_module->StartRepeatMode() != 0) return Fail("Ink consumption calculation start repeat mode error\n");
  m_repeat = 1;
  return 0;
}

int32_t CInkEstimate::EndRepeatMode() {
  if (m_module == nullptr) return kLibraryFailed;
  m_repeat = 0;
  if (m_module->EndRepeatMode() != 0) return Fail("Ink consumption calculation end repeat mode error\n");
  return 0;
}

int32_t CInkEstimate::Terminate() {
  if (m_module == nullptr) return 0;
  int32_t code = 0;
  if (m_state == kJob || m_state == kPage || m_state == kPageEnded) code = EndJob();
  if (m_module->DeleteInstance() != 0 && code == 0) code = Fail("Ink consumption calculation delete instance error\n");
  m_module.reset();
  m_state = kNone;
  return code;
}

void CInkEstimate::BandOutRect(const tagTVHD_RECT* rect) {
  if (rect == nullptr) return;
  if (m_area.left == -1 || rect->left < m_area.left) m_area.left = rect->left;
  if (m_area.top == -1 || rect->top < m_area.top) m_area.top = rect->top;
  if (m_area.right == -1 || rect->right > m_area.right) m_area.right = rect->right;
  if (m_area.bottom == -1 || rect->bottom > m_area.bottom) m_area.bottom = rect->bottom;
}

int32_t CInkEstimate::GetValue(int32_t id, void* buffer, int32_t* count) {
  if (m_module == nullptr) return kLibraryFailed;
  if (m_module->GetValue(id, buffer, count) != 0) return Fail("Ink consumption calculation get value error\n");
  return 0;
}
