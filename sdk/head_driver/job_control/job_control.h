#pragma once

// The job controls: the objects through which a plug-in instance runs one
// job. A job control owns the halftone data (which screens the bands through
// the halftone library) and the print-data writer (which turns screened
// output into the printer's data stream), and carries every band from the
// instance's band-out call through both. The instance creates one per
// instance by spool type and stacked layer count, and replaces it between
// pages when the print mode switches between stacked and normal screening;
// during such a swap the writer, with its spooler, moves to the new job
// control (the keep-writer flag).

#include <cstdint>
#include <memory>

#include "sdk/common/tvhd_page.h"
#include "sdk/head_driver/halftone_data/halftone_data.h"
#include "sdk/head_driver/job_control/buffer_writer.h"
#include "sdk/head_driver/job_control/white_layer_control.h"
#include "sdk/head_driver/plugin_series.h"
#include "sdk/head_driver/print_data/print_data.h"

class CCorvoStructCTRL;
class CDebugLog;
class CPRTInfoSet;

class IJobControl {
 public:
  virtual ~IJobControl() = default;

  // Spool type 2: normal; 5: TVR3; any other: stacked when the stacked
  // layer count is given and above 0, else normal. None when memory runs
  // out.
  static IJobControl* CreateJobControl(int32_t kind, const int32_t* stacked, TvhdSeries series = TvhdSeries::RU54);

  virtual int32_t CreateInstance(int32_t kind, void* callback, void* context) = 0;
  virtual int32_t StartJob() = 0;
  virtual int32_t StartPage(CCorvoStructCTRL* ctrl) = 0;
  virtual int32_t SetPreInitCommand() = 0;
  virtual int32_t EndPage(int32_t terminate) = 0;
  virtual int32_t EndJob() = 0;
  virtual int32_t DeleteInstance() = 0;
  virtual int32_t GetColorConvertData(uint8_t* out, const void* colour) = 0;
  virtual int32_t GetDoubleGamma(int32_t* lut0, int32_t* lut255, int32_t* at0, int32_t* at255, int32_t count) = 0;
  virtual int32_t StartRepeatMode() = 0;
  virtual int32_t DoRepeat() = 0;
  virtual int32_t EndRepeatMode() = 0;
  virtual void UpdateParam(int32_t flag) = 0;
  virtual void SetDebugLog(CDebugLog* log) = 0;
  virtual void SetCorvoStruct(CCorvoStructCTRL* ctrl) = 0;
  virtual void SetPRTInfoSet(CPRTInfoSet* set) = 0;
  virtual int32_t SetHalftoneData() = 0;
  virtual int32_t BandOut(int32_t area_count, tagTVHD_AREA_INFO* areas, int32_t bitmap_count,
                          tagTVHD_BANDBMP_INFO_2* bitmaps, int32_t image_count, tagTVHD_IMAGE_INFO* images,
                          int32_t conv_count, uint32_t flags) = 0;

  CHalftoneData* GetHalftoneData() const { return m_halftone.get(); }
  CPrintData* GetPrintData() const { return m_writer.get(); }
  // Takes the writer out, for the job control that replaces this one.
  std::unique_ptr<CPrintData> TakePrintData() { return std::move(m_writer); }
  void SetPrintData(std::unique_ptr<CPrintData> writer) { m_writer = std::move(writer); }
  // While set, this job control neither creates, starts, ends nor deletes
  // the writer: it only uses it.
  void SetKeepPrintData(int32_t keep) { m_keep_writer = keep; }
  int32_t IsKeepPrintData() const { return m_keep_writer; }

 protected:
  std::unique_ptr<CHalftoneData> m_halftone;
  std::unique_ptr<CPrintData> m_writer;
  int32_t m_keep_writer = 0;
};

class CJobControl : public IJobControl {
 public:
  static constexpr int32_t kImageMax = 10;
  static constexpr int32_t kAreaMax = 10;
  static constexpr int32_t kGroupMax = 3;
  // The dither state of the 16-bit reduction at each page start.
  static constexpr uint32_t kDitherSeed = 111;

  explicit CJobControl(TvhdSeries series = TvhdSeries::RU54) : m_series(series) {}
  ~CJobControl() override;

  int32_t CreateInstance(int32_t kind, void* callback, void* context) override;
  int32_t StartJob() override;
  int32_t StartPage(CCorvoStructCTRL* ctrl) override;
  int32_t SetPreInitCommand() override;
  int32_t EndPage(int32_t terminate) override;
  int32_t EndJob() override;
  int32_t DeleteInstance() override;
  int32_t GetColorConvertData(uint8_t* out, const void* colour) override;
  int32_t GetDoubleGamma(int32_t* lut0, int32_t* lut255, int32_t* at0, int32_t* at255, int32_t count) override;
  int32_t StartRepeatMode() override;
  int32_t DoRepeat() override;
  int32_t EndRepeatMode() override;
  void UpdateParam(int32_t flag) override;
  void SetDebugLog(CDebugLog* log) override;
  void SetCorvoStruct(CCorvoStructCTRL* ctrl) override;
  void SetPRTInfoSet(CPRTInfoSet* set) override;
  int32_t SetHalftoneData() override;
  int32_t BandOut(int32_t area_count, tagTVHD_AREA_INFO* areas, int32_t bitmap_count, tagTVHD_BANDBMP_INFO_2* bitmaps,
                  int32_t image_count, tagTVHD_IMAGE_INFO* images, int32_t conv_count, uint32_t flags) override;
  virtual int32_t HtBandOut() { return 0; }
  virtual int32_t RemainData();
  // The reduction buffers, the engine, and the writer unless it is kept.
  virtual int32_t ReleaseObjects();
  // Interleaves the channel planes of a band bitmap pixel by pixel into a
  // new buffer; false when the image's pitch is neither 1 nor 2.
  virtual bool CopyInterleaveImageData(const tagTVHD_BANDBMP_INFO_2& bitmap, const tagTVHD_IMAGE_INFO& image,
                                       int32_t width, int32_t lines, std::unique_ptr<uint8_t[]>* out);

  int32_t GetValue(int32_t id, void** value);
  int32_t StartPageErrCheck(const tagTVHD_BASE_INFO* base, int32_t image_count, const tagTVHD_IMAGE_INFO* images,
                            int32_t conv_count, const tagTVHD_CONVERT_INFO* converts);

  // What the band flow keeps between bands; read by the tests.
  int32_t GetVerticalPosition() const { return m_v_position; }
  int32_t GetFlushLine() const { return m_flush_line; }
  const tagTVHD_AREA_INFO* GetAreaStore() const { return m_areas; }
  uint32_t GetDitherState(int32_t image) const { return m_dither[image]; }

 protected:
  // Working copies of a band for the ink-amount subsampling.
  struct BandCopy {
    tagTVHD_AREA_INFO areas[kAreaMax];
    tagTVHD_BANDBMP_INFO_2 bitmaps[kImageMax];
    unsigned char* planes[kImageMax][TVHD_INK_NUM_MAX];
  };

  int32_t Log(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Working copies of the band, scaled when the ink estimate skips pixels;
  // false when nothing of the band is left to print.
  bool ModifySettingInfoForInkAmount(int32_t area_count, const tagTVHD_AREA_INFO* areas, int32_t bitmap_count,
                                     const tagTVHD_BANDBMP_INFO_2* bitmaps, BandCopy* copy);
  int32_t CopyAreaInfo(int32_t count, const tagTVHD_AREA_INFO* areas);
  int32_t SetupImageInfo(int32_t count, const tagTVHD_IMAGE_INFO* images);
  // 16-bit samples reduced to 8 bits with a random dither; the bitmap then
  // points into the image's reduction buffer.
  int32_t ReduceImageBits(int32_t image, const tagTVHD_AREA_INFO& area, tagTVHD_BANDBMP_INFO_2* bitmap,
                          uint32_t* state);
  // Skips from the last line handed out to `top`, flushing held lines when
  // the band does not continue the previous one.
  int32_t KeepVerticalContinuity(int32_t top, bool skip_lines);
  int32_t FlushEdgeDetection();
  // The writer's print data of the engine's output set.
  int32_t HandOutput(int32_t last);
  void StartDumps();
  int32_t EndDumps();
  // Deletion as the stacked and TVR3 controls run it: the engine first,
  // then the writer unless it is kept.
  int32_t DeleteInstanceEngineFirst();
  // The engine gets the instance's parameters, log and page controller.
  void AttachEngine();
  // A new writer for the spool type (unless the writer is kept), attached
  // and created.
  int32_t CreateWriter(int32_t kind, int32_t type_count, const int32_t* types, void* callback, void* context);
  // The white-layer control of the page, when the parameters name one:
  // *page becomes its controller, else stays `ctrl`.
  int32_t StartWhiteLayer(CCorvoStructCTRL* ctrl, CCorvoStructCTRL** page);
  // The engine's page on `engine_page`, then the writer's on `writer_page`
  // with the engine's ink order; parameters marked as seen and the dither
  // states back at their seed.
  int32_t StartEngineAndWriter(CCorvoStructCTRL* engine_page, CCorvoStructCTRL* writer_page);
  // The engine's remainder, handed to the writer when it holds lines.
  int32_t HandEngineRemainder();
  // Held lines flushed, then the writer's and the engine's page ends.
  int32_t EndWriterAndEngine(int32_t terminate);

  TvhdSeries m_series;
  CPRTInfoSet* m_set = nullptr;
  tagTVHD_AREA_INFO m_areas[kAreaMax]{};
  int32_t m_area_count = 0;
  CCorvoStructCTRL* m_ctrl = nullptr;
  CCorvoStructCTRL* m_given_ctrl = nullptr;
  int32_t m_start_value = 0;
  int32_t m_v_position = 0;
  int32_t m_flush_line = 0;
  int32_t m_16bit[kImageMax]{};
  std::unique_ptr<uint8_t[]> m_reduction[kImageMax];
  size_t m_reduction_size[kImageMax]{};
  int32_t m_pitch16[kImageMax]{};
  uint32_t m_dither[kImageMax]{};
  tagTVHD_IMAGE_INFO m_images[kImageMax]{};
  int32_t m_image_codes[kImageMax][TVHD_INK_NUM_MAX]{};
  int32_t m_image_count = 0;
  CDebugLog* m_log = nullptr;
  char m_message[2048] = {};
  CBufferWriter m_dumps[kGroupMax];
  std::unique_ptr<CWhiteLayerControl> m_white;
};
