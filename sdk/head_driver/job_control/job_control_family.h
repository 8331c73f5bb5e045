#pragma once

// The job controls the instance creates: the normal one, the stacked
// (multi-layer) one, and the TVR3 one, whose writer receives the band images
// themselves because the printer screens them.

#include "sdk/head_driver/job_control/job_control.h"

class CNormalJobControl : public CJobControl {
 public:
  using CJobControl::CJobControl;
  int32_t CreateInstance(int32_t kind, void* callback, void* context) override;
};

// Pages and bands run as in the base; the engine screens the layers, and
// only what it still holds at a flush goes to the writer.
class CStackedJobControl : public CJobControl {
 public:
  using CJobControl::CJobControl;
  int32_t CreateInstance(int32_t kind, void* callback, void* context) override;
  int32_t DeleteInstance() override { return DeleteInstanceEngineFirst(); }
  int32_t SetHalftoneData() override { return 0; }
  int32_t RemainData() override;
};

class CTvr3JobControl : public CJobControl {
 public:
  using CJobControl::CJobControl;
  int32_t CreateInstance(int32_t kind, void* callback, void* context) override;
  int32_t StartPage(CCorvoStructCTRL* ctrl) override;
  int32_t EndPage(int32_t terminate) override { return EndWriterAndEngine(terminate); }
  int32_t DeleteInstance() override { return DeleteInstanceEngineFirst(); }
  int32_t SetHalftoneData() override { return 0; }
  int32_t BandOut(int32_t area_count, tagTVHD_AREA_INFO* areas, int32_t bitmap_count, tagTVHD_BANDBMP_INFO_2* bitmaps,
                  int32_t image_count, tagTVHD_IMAGE_INFO* images, int32_t conv_count, uint32_t flags) override;
  int32_t RemainData() override;
  int32_t StartPageTvr3Check(const tagTVHD_BASE_INFO* base, int32_t image_count, const tagTVHD_IMAGE_INFO* images,
                             int32_t conv_count, const tagTVHD_CONVERT_INFO* converts);
  // Interleaves a band bitmap's planes, copying only the clip of the
  // absolute area; 0 when no buffer is made.
  int32_t CopyInterleaveImageData(const tagTVHD_BANDBMP_INFO_2& bitmap, tagTVHD_IMAGE_INFO* image,
                                  int32_t bytes_per_line, int32_t rows, std::unique_ptr<uint8_t[]>* out,
                                  const tagTVHD_AREA_INFO& area);
  int32_t IsSpotColorMode() const { return m_spot_color; }

 private:
  std::unique_ptr<CCorvoStructCTRL> m_own_ctrl;
  int32_t m_spot_color = 0;
};
