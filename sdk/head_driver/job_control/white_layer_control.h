#pragma once

// CWhiteLayerControl: rewrites a DTF page into white and colour print layers
// with generated selector images before halftoning. The job controls create
// it when the print mode names a white-layer type (parameter 1102) and hand
// it the page and every band.
//
// This build holds the interface and a control that adds no layers: it
// leaves the page and the bands as they are and keeps the controller it was
// given. The layer rewriting comes with the white layer's own build.

#include <cstdint>
#include <memory>

#include "sdk/common/tvhd_page.h"

class CCorvoStructCTRL;
class CDebugLog;
class CPRTInfoSet;

class CWhiteLayerControl {
 public:
  virtual ~CWhiteLayerControl() = default;

  // The control of a white-layer type: 0 and a control, or a code.
  static int32_t CreateControl(int32_t type, CDebugLog* log, std::unique_ptr<CWhiteLayerControl>* control);

  virtual int32_t StartPage(tagTVHD_BASE_INFO** base, int32_t* image_count, tagTVHD_IMAGE_INFO** images,
                            int32_t* convert_count, tagTVHD_CONVERT_INFO** converts, CCorvoStructCTRL* ctrl,
                            CPRTInfoSet* set);
  // The controller to use: its own when it added layers, else the one given.
  virtual CCorvoStructCTRL* GetHSCtrl() const { return m_given; }
  // The page description in use; the given values stay when it is inactive.
  virtual int32_t GetStartPageInfo(tagTVHD_BASE_INFO**, int32_t*, tagTVHD_IMAGE_INFO**, int32_t*,
                                   tagTVHD_CONVERT_INFO**) {
    return 0;
  }
  // May add the bitmaps of its layers to the band.
  virtual int32_t BandOut(int32_t, tagTVHD_AREA_INFO*, int32_t*, tagTVHD_BANDBMP_INFO_2**) { return 0; }

  int32_t GetType() const { return m_type; }

 protected:
  int32_t m_type = 0;
  CCorvoStructCTRL* m_given = nullptr;
};
