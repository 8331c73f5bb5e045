#pragma once

// CBufferWriter: the debug image dump of one output group: a page's
// halftone planes written next to a description, when the instance has an
// image dump folder (parameter 299).
//
// This build keeps the writer's place in the job flow (a page opened per
// output group at page start, closed at page end) without writing files;
// the dump files come with the image dumps' own build.

#include <cstdint>

class CBufferWriter {
 public:
  void Initialize(bool enabled) {
    m_enabled = enabled;
    m_open = false;
  }
  // 0 when the page is open (or dumps are off); non-zero when a file
  // cannot be opened.
  int32_t StartPageHalftoneData(const char*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, const int32_t*,
                                int32_t, int32_t) {
    m_open = m_enabled;
    return 0;
  }
  int32_t EndPage() {
    m_open = false;
    return 0;
  }
  bool IsEnabled() const { return m_enabled; }

 private:
  bool m_enabled = false;
  bool m_open = false;
};
