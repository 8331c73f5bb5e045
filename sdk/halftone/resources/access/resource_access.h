#pragma once

// The halftone engine asks for its resource blocks by number through two C
// callbacks. Behind them, the resource controller reads the blocks from the
// halftone resource (a TDFF document whose group 0x40000015 holds the blocks
// by number), from an added media's own resource for the numbers it
// replaces, or, when resource editing is on, from the resource editor.

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/common/tdff/tdff_data.h"
#include "sdk/halftone/resources/access/ht_param_access.h"

class CHTResourceEdit;
class CInkAmountCustomizer;

constexpr int32_t kHalftoneResourceGroup = 0x40000015;
constexpr int32_t kAddedMediaIdsFrom = 100000000;

namespace ht {

// The added-media file path: folder, "/", "tvmc_rsp", media id, ".tdf".
class CTVMCFilePathCtrl {
 public:
  int Initialize(const char* folder);
  int Finalize();
  int GetFilePath(int32_t media_id, int32_t kind, std::string& path) const;

 private:
  std::string m_folder;
};

}  // namespace ht

class CHTResourceBase {
 public:
  virtual ~CHTResourceBase() = default;
  virtual int32_t Initialize(const char* resource_path, const char* media_folder) = 0;
  virtual void* GetResource(int32_t id, uint32_t* size) { return GetResource(kHalftoneResourceGroup, id, size); }
  virtual void* GetResource(int32_t group, int32_t id, uint32_t* size) = 0;
  virtual void ReleaseResource(void* block);
  virtual int32_t GetResourceSize(int32_t id, uint32_t* size) = 0;
};

class CHTResourceRegular : public CHTResourceBase {
 public:
  int32_t Initialize(const char* resource_path, const char* media_folder) override;
  void* GetResource(int32_t group, int32_t id, uint32_t* size) override;
  using CHTResourceBase::GetResource;
  int32_t GetResourceSize(int32_t id, uint32_t* size) override;

 private:
  const char* m_path = nullptr;
};

// One block of a TDFF resource file by tag path (group, id): a new array
// of the block's size, or null.
void* ReadResourceBlock(const char* path, int32_t group, int32_t id, uint32_t* size);
// The size of a block: 0, 0x0A000000 or 0x0C000000.
int32_t MeasureResourceBlock(const char* path, int32_t id, uint32_t* size);

class CAddMediaInfo {
 public:
  static constexpr int32_t kMaxReplaced = 10;

  CAddMediaInfo();
  int32_t Initialize(const char* media_folder, int32_t media_id);
  int32_t IsReplaceID(int32_t id) const;
  int32_t ReplacedCount() const { return m_count; }
  const char* Path() const { return m_path; }

 private:
  int32_t m_media_id = 0;
  char m_path[1024] = {};
  int32_t m_count = 0;
  int32_t m_ids[kMaxReplaced];
  ht::CTVMCFilePathCtrl m_paths;
};

class CHTResourceAddMedia : public CHTResourceBase {
 public:
  explicit CHTResourceAddMedia(int32_t media_id) : m_media_id(media_id) {}
  int32_t Initialize(const char* resource_path, const char* media_folder) override;
  void* GetResource(int32_t group, int32_t id, uint32_t* size) override;
  using CHTResourceBase::GetResource;
  int32_t GetResourceSize(int32_t id, uint32_t* size) override;

 private:
  CHTResourceRegular m_regular;
  CAddMediaInfo m_info;
  const char* m_folder = nullptr;
  int32_t m_media_id;
  int32_t m_replaced = 0;
};

class CHTResourceController {
 public:
  CHTResourceController();
  ~CHTResourceController();
  CHTResourceController(const CHTResourceController&) = delete;
  CHTResourceController& operator=(const CHTResourceController&) = delete;

  int32_t Initialize(int32_t media_id, const char* resource_path, const char* media_folder, HtParamAccess& params);
  void* GetResource(int32_t id, uint32_t* size);
  void* GetResource(int32_t group, int32_t id, uint32_t* size);
  void ReleaseResource(void* block);
  int32_t IsNeedReInitialize(HtParamAccess& params);
  int32_t IsNeedDualInitialize(HtParamAccess& params);
  void SetDoubleGamma(int32_t count, const int32_t* g0, const int32_t* g255);
  void SetInkOrder(int32_t count, const uint8_t* codes);
  void SetMdf(int32_t count, const int32_t* values);
  void SetInkAmountCustomizerObj(CInkAmountCustomizer* customizer);
  void SetGetResourceMode(int32_t mode) { m_mode = mode; }
  void Terminate();

  CHTResourceEdit* Editor() const { return m_editor.get(); }

 private:
  std::unique_ptr<CHTResourceRegular> m_regular;
  std::unique_ptr<CHTResourceAddMedia> m_added;
  CHTResourceBase* m_current = nullptr;
  std::unique_ptr<CHTResourceEdit> m_editor;
  int32_t m_mode = 255;
};

// The engine's resource callbacks; the user value is the controller.
void* TvhtGetResource(void* user, uint32_t* size, int32_t id, int32_t kind);
void TvhtFreeResource(void* user, void* block);
