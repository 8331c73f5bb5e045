#pragma once
// Small ICC profiles for the colour-management tests: a builder that lays
// out a header, a tag directory and tag elements byte for byte, and the
// standard profiles Little CMS writes, as an independent source.

#include <lcms2.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/halftone/cmm/interface/ism_cm.h"

namespace cmm_test {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  b[at] = static_cast<uint8_t>(v >> 24);
  b[at + 1] = static_cast<uint8_t>(v >> 16);
  b[at + 2] = static_cast<uint8_t>(v >> 8);
  b[at + 3] = static_cast<uint8_t>(v);
}
inline void put16(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
inline void put_sig(Bytes& b, size_t at, const char* s) {
  if (b.size() < at + 4) b.resize(at + 4);
  std::memcpy(&b[at], s, 4);
}
inline uint32_t get32(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

struct Tag {
  std::string signature;
  Bytes element;
};

// A profile of the given class, colour space and PCS with the tags given,
// elements laid out after the directory in order, each on a 4-byte boundary.
inline Bytes build_profile(const char* deviceClass, const char* space, const char* pcs, const std::vector<Tag>& tags,
                           uint8_t versionByte = 0x02, uint8_t subVersionByte = 0x10) {
  Bytes b(128, 0);
  put_sig(b, 4, "lcms");
  b[8] = versionByte;
  b[9] = subVersionByte;
  put_sig(b, 12, deviceClass);
  put_sig(b, 16, space);
  put_sig(b, 20, pcs);
  put16(b, 24, 2026);
  put16(b, 26, 12);
  put16(b, 28, 18);
  put_sig(b, 36, "acsp");
  put_sig(b, 40, "APPL");
  put32(b, 68, 0x0000F6D6);  // D50 X 0.9642
  put32(b, 72, 0x00010000);
  put32(b, 76, 0x0000D32D);  // Z 0.8249
  put32(b, 128, static_cast<uint32_t>(tags.size()));
  size_t at = 132 + 12 * tags.size();
  b.resize(at, 0);
  for (size_t i = 0; i < tags.size(); ++i) {
    while (at % 4 != 0) ++at;
    b.resize(at, 0);
    put_sig(b, 132 + 12 * i, tags[i].signature.c_str());
    put32(b, 132 + 12 * i + 4, static_cast<uint32_t>(at));
    put32(b, 132 + 12 * i + 8, static_cast<uint32_t>(tags[i].element.size()));
    b.insert(b.end(), tags[i].element.begin(), tags[i].element.end());
    at = b.size();
  }
  put32(b, 0, static_cast<uint32_t>(b.size()));
  return b;
}

inline Bytes xyz_element(uint32_t x, uint32_t y, uint32_t z) {
  Bytes e;
  put_sig(e, 0, "XYZ ");
  put32(e, 4, 0);
  put32(e, 8, x);
  put32(e, 12, y);
  put32(e, 16, z);
  return e;
}

inline Bytes curve_element(const std::vector<uint16_t>& points) {
  Bytes e;
  put_sig(e, 0, "curv");
  put32(e, 4, 0);
  put32(e, 8, static_cast<uint32_t>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) put16(e, 12 + 2 * i, points[i]);
  return e;
}

// An "mft2" of the given shape, every table value i & 0xFFFF.
inline Bytes lut16_element(uint8_t in, uint8_t out, uint8_t grid, uint16_t n, uint16_t m) {
  Bytes e;
  put_sig(e, 0, "mft2");
  e.resize(12, 0);
  e[8] = in;
  e[9] = out;
  e[10] = grid;
  for (size_t i = 0; i < 9; ++i) put32(e, 12 + 4 * i, i % 4 == 0 ? 0x10000u : 0u);
  put16(e, 48, n);
  put16(e, 50, m);
  size_t clut = out;
  for (int i = 0; i < in; ++i) clut *= grid;
  const size_t values = size_t{n} * in + clut + size_t{m} * out;
  e.resize(52 + 2 * values, 0);
  for (size_t i = 0; i < values; ++i) put16(e, 52 + 2 * i, static_cast<uint16_t>(i));
  return e;
}

// The bytes Little CMS writes for a profile it built.
inline Bytes save_lcms(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  Bytes out;
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    out.resize(size);
    if (!cmsSaveProfileToMem(profile, out.data(), &size)) out.clear();
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  return out;
}

inline Bytes lcms_srgb() { return save_lcms(cmsCreate_sRGBProfile()); }
inline Bytes lcms_lab_v4() { return save_lcms(cmsCreateLab4Profile(nullptr)); }
inline Bytes lcms_lab_v2() { return save_lcms(cmsCreateLab2Profile(nullptr)); }

// A v2 gray profile (curv), an abstract profile and an ink-limiting link
// (LUT tags), so that the readers meet the table types too.
inline Bytes lcms_gray_v2() {
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  cmsFreeToneCurve(gamma);
  if (p != nullptr) cmsSetProfileVersion(p, 2.1);
  return save_lcms(p);
}
inline Bytes lcms_abstract_v4() { return save_lcms(cmsCreateBCHSWabstractProfile(9, 0, 1.1, 0, 10, 5000, 5000)); }
inline Bytes lcms_ink_limit_v2() {
  cmsHPROFILE p = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 250);
  if (p != nullptr) cmsSetProfileVersion(p, 2.1);
  return save_lcms(p);
}

inline ISM_CMIO memory_io(const Bytes& b) { return ISM_CMIO{0, b.data(), static_cast<int32_t>(b.size())}; }

}  // namespace cmm_test
