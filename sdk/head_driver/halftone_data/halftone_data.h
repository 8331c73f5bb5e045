#pragma once

// CHalftoneData: the halftone engine object of a job control. It binds the
// halftone library at run time, creates one library instance per colour
// conversion, feeds it the bands and collects the screened output in its
// output set, which the job control hands to the print-data writer.
//
// This build holds the interface the job controls drive and one engine
// behind it that screens every conversion of a page on the calling thread,
// one library instance each. Edge detection, worker threads, stacked
// screening, halftone-direct input and the ink-amount customizer come with
// the halftone data of their own build.

#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/common/htif_types.h"
#include "sdk/head_driver/bindings/sdk_modules.h"
#include "sdk/head_driver/print_data/ht_output_set.h"

class CCorvoStructCTRL;
class CDebugLog;
class CPRTInfoSet;

class CHalftoneData {
 public:
  static constexpr int32_t kConvertMax = 10;

  CHalftoneData();
  virtual ~CHalftoneData();
  CHalftoneData(const CHalftoneData&) = delete;
  CHalftoneData& operator=(const CHalftoneData&) = delete;

  // A normal engine, or a stacked one for a stacked print mode (its layer
  // count is parameter 1610 when the job starts).
  static CHalftoneData* CreateNormal();
  static CHalftoneData* CreateStacked(int32_t use_normal, int32_t use_slut);

  void SetPRTInfoSet(CPRTInfoSet* set) { m_set = set; }
  void SetDebugLog(CDebugLog* log) { m_log = log; }
  void SetCorvoStruct(CCorvoStructCTRL* ctrl) { m_ctrl = ctrl; }

  // Binds the halftone library (parameter 263) and checks the halftone
  // resource (parameter 264).
  virtual int32_t CreateInstance();
  virtual int32_t StartJob();
  virtual int32_t EndJob();
  virtual int32_t DeleteInstance();
  virtual int32_t StartPage(CCorvoStructCTRL* ctrl, int32_t carry);
  virtual int32_t EndPage(int32_t terminate);
  virtual int32_t GetHalftoneInkOrder(int32_t* count, int32_t* codes, int8_t* order, int32_t, const int32_t*);
  virtual int32_t PrepareHalftone(int32_t band, tagTVHD_AREA_INFO* areas, int32_t area_count,
                                  tagTVHD_BANDBMP_INFO_2* bitmaps, int32_t bitmap_count, tagTVHD_IMAGE_INFO* images,
                                  int32_t conv_count, int32_t* produce, int32_t flush);
  virtual int32_t Halftone();
  virtual int32_t PostHalftone(int32_t band, tagTVHD_AREA_INFO* areas, int32_t area_count,
                               tagTVHD_BANDBMP_INFO_2* bitmaps, int32_t bitmap_count, tagTVHD_IMAGE_INFO* images,
                               int32_t image_count);
  virtual int32_t RemainData();
  virtual int32_t FlushEdgeDetection();
  virtual void* GetHalftoneHandle(int32_t conversion, int32_t thread);
  virtual int32_t StartRepeatMode();
  virtual int32_t DoRepeat() { return 0; }
  virtual int32_t EndRepeatMode();
  virtual int32_t GetColorConvertData(uint8_t* out, const void* colour);
  virtual int32_t GetDoubleGamma(int32_t* lut0, int32_t* lut255, int32_t* at0, int32_t* at255, int32_t count);
  // The total-ink limit of the TVR3 path; nothing to limit here.
  virtual int32_t LimitTotalInk(tagTVHD_BANDBMP_INFO_2*, const tagTVHD_IMAGE_INFO*, int32_t, int32_t) { return 0; }
  void UpdateParam(int32_t band_counter) { m_band_counter = band_counter; }

  CHTOutputSet& GetHalftoneData() { return m_output; }
  int32_t GetOutputInkNum() const { return m_out_ink_num; }
  const int32_t* GetOutputInkCodes() const { return m_out_inks; }
  int32_t GetAllInkNum() const { return m_out_ink_num; }
  const int32_t* GetAllInkCodePtr() const { return m_out_inks; }
  // Layers of stacked screening; 0 for a normal engine.
  int32_t GetStackedLayerNum() const { return m_stacked_layers; }
  static int32_t GetInkPosition(int32_t count, const int32_t* codes, int32_t code);

 protected:
  int32_t Fail(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void ReleaseObjects();

  CPRTInfoSet* m_set = nullptr;
  CDebugLog* m_log = nullptr;
  CCorvoStructCTRL* m_ctrl = nullptr;
  std::unique_ptr<char[]> m_module_path;
  std::unique_ptr<CHTModule> m_module;
  void* m_handles[kConvertMax] = {};
  int32_t m_out_ink_num = 0;
  int32_t m_out_inks[TVHD_INK_NUM_MAX] = {};
  int32_t m_band_counter = 1;
  int32_t m_repeat = 0;
  int32_t m_stacked = 0;
  int32_t m_stacked_layers = 0;
  int32_t m_reload_flag = 0;
  char m_message[2048] = {};
  CHTOutputSet m_output;

  // The prepared band.
  struct Prepared {
    int32_t conversion = 0;
    std::vector<uint8_t> planes;  // the input channels, planar, `width` bytes per line
    int32_t channels = 0;
    HT_DO_PARAM_ST param{};
    std::vector<uint8_t> inks;
    std::vector<uint8_t> output;
  };
  std::vector<Prepared> m_prepared;
};
