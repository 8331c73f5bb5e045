#include "sdk/halftone/resources/access/resource_access.h"

#include <cstdlib>
#include <new>

#include "sdk/common/os_memory.h"
#include "sdk/common/result_code.h"
#include "sdk/halftone/resources/access/resource_edit.h"

namespace ht {

int CTVMCFilePathCtrl::Initialize(const char* folder) {
  m_folder = folder != nullptr ? folder : "";
  return 1;
}

int CTVMCFilePathCtrl::Finalize() {
  m_folder.clear();
  return 1;
}

int CTVMCFilePathCtrl::GetFilePath(int32_t media_id, int32_t kind, std::string& path) const {
  if (kind != 1) return 0;
  path = m_folder + "/tvmc_rsp" + std::to_string(media_id) + ".tdf";
  return 1;
}

}  // namespace ht

namespace {

template <typename Operation>
int32_t resource_guard(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (const TvhdException& e) {
    return e.GetCode();
  } catch (...) {
    return TVHD_ERR_UNKNOWN;
  }
}

uint32_t element_size(uint32_t type) { return CDirectoryEntry::GetTypeSize(type); }

}  // namespace

void CHTResourceBase::ReleaseResource(void* block) { std::free(block); }

void* ReadResourceBlock(const char* path, int32_t group, int32_t id, uint32_t* size) {
  if (path == nullptr || size == nullptr) return nullptr;
  CTdffData document;
  if (document.Load(path, TDFF_MODE_READ) != 0) return nullptr;
  const int32_t tags[3] = {group, id, TDFF_PATH_END};
  uint32_t type = 0;
  uint32_t count = 0;
  const uint32_t query = document.GetValue(tags, &type, &count, nullptr, 0, nullptr);
  if ((query != 0 && query != TDFF_ERR_INSUFFICENT_BUFFER) || count == 0) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(count) * element_size(type);
  if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
  void* block = std::malloc(bytes);
  if (block == nullptr) return nullptr;
  if (document.GetValue(tags, &type, &count, block, count, nullptr) != 0) {
    std::free(block);
    return nullptr;
  }
  *size = static_cast<uint32_t>(bytes);
  return block;
}

int32_t MeasureResourceBlock(const char* path, int32_t id, uint32_t* size) {
  if (size == nullptr) return TVHD_ERR_PARAM;
  return resource_guard([&]() -> int32_t {
    CTdffData document;
    if (path == nullptr || document.Load(path, TDFF_MODE_READ) != 0) {
      throw TvhdException("TVHD_ERR_RESOURCE", TVHD_ERR_DATA);
    }
    const int32_t tags[3] = {kHalftoneResourceGroup, id, TDFF_PATH_END};
    uint32_t type = 0;
    uint32_t count = 0;
    const uint32_t query = document.GetValue(tags, &type, &count, nullptr, 0, nullptr);
    if (query != 0 && query != TDFF_ERR_INSUFFICENT_BUFFER) throw TvhdException("TVHD_ERR_RESOURCE", TVHD_ERR_DATA);
    *size = static_cast<uint32_t>(static_cast<uint64_t>(count) * element_size(type));
    return 0;
  });
}

int32_t CHTResourceRegular::Initialize(const char* resource_path, const char* /*media_folder*/) {
  if (resource_path == nullptr) return TVHD_ERR_PARAM;
  m_path = resource_path;
  return 0;
}

void* CHTResourceRegular::GetResource(int32_t group, int32_t id, uint32_t* size) {
  return ReadResourceBlock(m_path, group, id, size);
}

int32_t CHTResourceRegular::GetResourceSize(int32_t id, uint32_t* size) { return MeasureResourceBlock(m_path, id, size); }

CAddMediaInfo::CAddMediaInfo() {
  for (int32_t& id : m_ids) id = -1;
}

int32_t CAddMediaInfo::Initialize(const char* media_folder, int32_t media_id) {
  return resource_guard([&]() -> int32_t {
    if (media_folder == nullptr) throw TvhdException("TVHD_ERR_PARAM", TVHD_ERR_PARAM);
    m_media_id = media_id;
    m_paths.Initialize(media_folder);
    std::string path;
    // A path that does not fit its field would name another file.
    if (m_paths.GetFilePath(media_id, 1, path) != 1 || path.size() >= sizeof(m_path)) {
      throw TvhdException("TVHD_ERR_RESOURCE", TVHD_ERR_DATA);
    }
    Str_Strcpy(m_path, sizeof(m_path), path.c_str());
    CTdffData document;
    if (document.Load(m_path, TDFF_MODE_READ) != 0) throw TvhdException("TVHD_ERR_RESOURCE", TVHD_ERR_DATA);
    const int32_t group[2] = {kHalftoneResourceGroup, TDFF_PATH_END};
    uint32_t count = 0;
    const uint32_t counted = document.GetEntryCount(group, &count, nullptr);
    if (counted == TDFF_ERR_NOTSUPPORT) {
      m_count = 0;
      return 0;
    }
    if (counted != 0) throw TvhdException("TVHD_ERR_RESOURCE", TVHD_ERR_DATA);
    // The replaced-id list has ten slots; the ids after them are not
    // replaced.
    m_count = 0;
    for (uint32_t i = 0; i < count && m_count < kMaxReplaced; ++i) {
      int32_t tag = 0;
      uint32_t type = 0;
      uint32_t n = 0;
      if (const uint32_t code = document.EnumTag(group, i, &tag, &type, &n, nullptr); code != 0) {
        return static_cast<int32_t>(code);
      }
      m_ids[m_count++] = tag;
    }
    return 0;
  });
}

int32_t CAddMediaInfo::IsReplaceID(int32_t id) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_ids[i] == id) return 1;
  }
  return 0;
}

int32_t CHTResourceAddMedia::Initialize(const char* resource_path, const char* media_folder) {
  if (resource_path == nullptr || media_folder == nullptr) return TVHD_ERR_PARAM;
  if (const int32_t code = m_regular.Initialize(resource_path, media_folder); code != 0) return code;
  m_folder = media_folder;
  if (const int32_t code = m_info.Initialize(media_folder, m_media_id); code != 0) return code;
  m_replaced = m_info.ReplacedCount();
  return 0;
}

void* CHTResourceAddMedia::GetResource(int32_t group, int32_t id, uint32_t* size) {
  if (size == nullptr) return nullptr;
  if (m_info.IsReplaceID(id) != 0) return ReadResourceBlock(m_info.Path(), group, id, size);
  return m_regular.GetResource(group, id, size);
}

int32_t CHTResourceAddMedia::GetResourceSize(int32_t id, uint32_t* size) {
  if (size == nullptr) return TVHD_ERR_PARAM;
  if (m_info.IsReplaceID(id) != 0) return MeasureResourceBlock(m_info.Path(), id, size);
  return m_regular.GetResourceSize(id, size);
}

CHTResourceController::CHTResourceController() = default;

CHTResourceController::~CHTResourceController() { Terminate(); }

void CHTResourceController::Terminate() {
  m_editor.reset();
  m_regular.reset();
  m_added.reset();
  m_current = nullptr;
}

int32_t CHTResourceController::Initialize(int32_t media_id, const char* resource_path, const char* media_folder,
                                          HtParamAccess& params) {
  if (resource_path == nullptr) return TVHD_ERR_PARAM;
  if (media_id > kAddedMediaIdsFrom) {
    if (m_added == nullptr) m_added.reset(new (std::nothrow) CHTResourceAddMedia(media_id));
    if (m_added == nullptr) return TVHD_ERR_PARAM;
    m_current = m_added.get();
  } else {
    if (m_regular == nullptr) m_regular.reset(new (std::nothrow) CHTResourceRegular());
    if (m_regular == nullptr) return TVHD_ERR_PARAM;
    m_current = m_regular.get();
  }
  if (const int32_t code = m_current->Initialize(resource_path, media_folder); code != 0) return code;
  m_editor.reset();
  if (CHTResourceEdit::IsEnableEditResource(params) != 0) {
    m_editor.reset(new (std::nothrow) CHTResourceEdit(m_current, params));
    if (m_editor == nullptr) return TVHD_ERR_MEMORY;
  }
  return 0;
}

void* CHTResourceController::GetResource(int32_t id, uint32_t* size) {
  if (m_editor != nullptr && m_mode == 255) return m_editor->GetResource(id, size);
  return m_current == nullptr ? nullptr : m_current->GetResource(id, size);
}

void* CHTResourceController::GetResource(int32_t group, int32_t id, uint32_t* size) {
  if (m_editor != nullptr) return m_editor->GetResource(group, id, size);
  return m_current == nullptr ? nullptr : m_current->GetResource(group, id, size);
}

void CHTResourceController::ReleaseResource(void* block) {
  if (m_editor != nullptr) {
    m_editor->ReleaseResource(block);
  } else if (m_current != nullptr) {
    m_current->ReleaseResource(block);
  }
}

int32_t CHTResourceController::IsNeedReInitialize(HtParamAccess& params) {
  const bool enabled = CHTResourceEdit::IsEnableEditResource(params) != 0;
  if (enabled != (m_editor != nullptr)) return 1;
  if (m_editor == nullptr) return 0;
  return m_editor->DifferenceTCalibHeader(params) != 0 || m_editor->DifferenceTotalInkLimit(params) != 0 ||
                 m_editor->DifferenceOpRatio(params) != 0
             ? 1
             : 0;
}

int32_t CHTResourceController::IsNeedDualInitialize(HtParamAccess& params) {
  const tagTVHD_IMAGE_INFO* image = params.GetImageInfo();
  if (image == nullptr || image->data_type == 0 || image->data_type < -2 || image->data_type > 2) return 0;
  return CHTResourceEdit::IsNeedInkAmountCustomizer(params) != 0 && CHTResourceEdit::GetGeometicMode(params) <= 0 ? 1
                                                                                                                 : 0;
}

void CHTResourceController::SetDoubleGamma(int32_t count, const int32_t* g0, const int32_t* g255) {
  if (m_editor != nullptr) m_editor->SetDoubleGamma(count, g0, g255);
}

void CHTResourceController::SetInkOrder(int32_t count, const uint8_t* codes) {
  if (m_editor != nullptr) m_editor->SetInkOrder(count, codes);
}

void CHTResourceController::SetMdf(int32_t count, const int32_t* values) {
  if (m_editor != nullptr) m_editor->SetMdf(count, values);
}

void CHTResourceController::SetInkAmountCustomizerObj(CInkAmountCustomizer* customizer) {
  if (m_editor != nullptr) m_editor->SetInkAmountCustomizerObj(customizer);
}

void* TvhtGetResource(void* user, uint32_t* size, int32_t id, int32_t /*kind*/) {
  if (user == nullptr) return nullptr;
  return static_cast<CHTResourceController*>(user)->GetResource(id, size);
}

void TvhtFreeResource(void* user, void* block) {
  if (user != nullptr) static_cast<CHTResourceController*>(user)->ReleaseResource(block);
}
