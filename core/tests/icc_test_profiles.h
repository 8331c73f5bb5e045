#pragma once

// ICC profiles built with Little CMS for the colour converter's tests and
// benchmark: printer (output class) profiles with real CLUT transforms in
// both directions for CMYK and for CMYK with extra inks, and small
// variations on them. The device model is a plain subtractive one: ink
// removes its complementary sRGB component, K removes all three; the
// reverse direction is the same formula the converter uses as its fallback.

#include <lcms2.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace dtf::testing {

struct PrinterProfileSpec {
  cmsColorSpaceSignature space = cmsSigCmykData;
  cmsUInt32Number channels = 4;
  std::vector<std::string> colorants;  // written as a colorant table when not empty
  bool zero_ink = false;               // BToA puts no ink down anywhere (TAC 0)
  bool with_luts = true;               // false: a header-only profile no transform can use
  cmsUInt32Number grid = 9;            // CLUT points per PCS axis of BToA0
};

namespace icc_detail {

struct Models {
  cmsHTRANSFORM rgb_to_lab = nullptr;
  cmsHTRANSFORM lab_to_rgb = nullptr;
  const PrinterProfileSpec* recipe = nullptr;
};

inline int device_to_lab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const Models& m = *static_cast<const Models*>(cargo);
  const double k = in[3] / 65535.0;
  double rgb[3];
  for (int c = 0; c < 3; ++c) rgb[c] = (1.0 - in[c] / 65535.0) * (1.0 - k);
  cmsCIELab lab;
  cmsDoTransform(m.rgb_to_lab, rgb, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return TRUE;
}

inline int lab_to_device(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  const Models& m = *static_cast<const Models*>(cargo);
  cmsCIELab lab;
  cmsLabEncoded2Float(&lab, in);
  double rgb[3];
  cmsDoTransform(m.lab_to_rgb, &lab, rgb, 1);
  for (double& v : rgb) v = std::clamp(v, 0.0, 1.0);
  const double mx = std::max({rgb[0], rgb[1], rgb[2]});
  for (cmsUInt32Number c = 0; c < m.recipe->channels; ++c) out[c] = 0;
  if (m.recipe->zero_ink) return TRUE;
  out[3] = static_cast<cmsUInt16Number>((1.0 - mx) * 65535.0 + 0.5);
  for (int c = 0; c < 3; ++c) {
    out[c] = mx <= 0.0 ? 0 : static_cast<cmsUInt16Number>((mx - rgb[c]) / mx * 65535.0 + 0.5);
  }
  return TRUE;
}

inline cmsPipeline* clut_pipeline(cmsUInt32Number in, cmsUInt32Number out, cmsUInt32Number grid,
                                  cmsSAMPLER16 sampler, Models& models) {
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, in, out);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, grid, in, out, nullptr);
  cmsStageSampleCLut16bit(clut, sampler, &models, 0);
  // lutAtoBType and lutBtoAType want curves around the CLUT.
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, in, nullptr));
  cmsPipelineInsertStage(lut, cmsAT_END, clut);
  cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, out, nullptr));
  return lut;
}

}  // namespace icc_detail

inline std::vector<std::uint8_t> save_profile(cmsHPROFILE p) {
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(p, nullptr, &size)) throw std::runtime_error("cannot size profile");
  std::vector<std::uint8_t> bytes(size);
  if (!cmsSaveProfileToMem(p, bytes.data(), &size)) throw std::runtime_error("cannot save profile");
  return bytes;
}

inline std::vector<std::uint8_t> printer_profile(const PrinterProfileSpec& recipe) {
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigOutputClass);
  cmsSetColorSpace(p, recipe.space);
  cmsSetPCS(p, cmsSigLabData);
  if (recipe.with_luts) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    icc_detail::Models models;
    models.recipe = &recipe;
    models.rgb_to_lab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    models.lab_to_rgb = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    // Device to PCS over a coarse grid (extra inks beyond K leave no mark).
    const cmsUInt32Number forward_grid = recipe.channels > 6 ? 2 : (recipe.channels > 4 ? 3 : 5);
    cmsPipeline* a2b = icc_detail::clut_pipeline(recipe.channels, 3, forward_grid, icc_detail::device_to_lab, models);
    cmsPipeline* b2a = icc_detail::clut_pipeline(3, recipe.channels, recipe.grid, icc_detail::lab_to_device, models);
    cmsWriteTag(p, cmsSigAToB0Tag, a2b);
    cmsWriteTag(p, cmsSigBToA0Tag, b2a);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    cmsDeleteTransform(models.rgb_to_lab);
    cmsDeleteTransform(models.lab_to_rgb);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
  }
  if (!recipe.colorants.empty()) {
    cmsNAMEDCOLORLIST* list =
        cmsAllocNamedColorList(nullptr, static_cast<cmsUInt32Number>(recipe.colorants.size()), 0, "", "");
    for (const std::string& name : recipe.colorants) {
      cmsUInt16Number pcs[3] = {0, 0, 0};
      cmsAppendNamedColor(list, name.c_str(), pcs, nullptr);
    }
    cmsWriteTag(p, cmsSigColorantTableTag, list);
    cmsFreeNamedColorList(list);
  }
  std::vector<std::uint8_t> bytes = save_profile(p);
  cmsCloseProfile(p);
  return bytes;
}

// sRGB presented as a printer: the RGB output profile a printer must refuse.
inline std::vector<std::uint8_t> rgb_output_profile() {
  cmsHPROFILE p = cmsCreate_sRGBProfile();
  cmsSetDeviceClass(p, cmsSigOutputClass);
  std::vector<std::uint8_t> bytes = save_profile(p);
  cmsCloseProfile(p);
  return bytes;
}

}  // namespace dtf::testing
