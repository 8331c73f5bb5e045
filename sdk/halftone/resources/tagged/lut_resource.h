#pragma once

// CTKRPLUTResource: the calibration code's view of a LUT resource, a tagged
// resource whose main tag is an 8-bit ("clut") or 16-bit ("wlut") colour
// table with optional companion tables of the same depth. It checks the tag
// set, exposes the colour table as plain integers, takes new values, converts
// the whole resource between the two depths and writes it back.

#include <cstdint>

#include "sdk/halftone/resources/tagged/qrt_resource.h"

class CTKRPLUTResource {
 public:
  CTKRPLUTResource() = default;
  virtual ~CTKRPLUTResource();
  CTKRPLUTResource(const CTKRPLUTResource&) = delete;
  CTKRPLUTResource& operator=(const CTKRPLUTResource&) = delete;

  int Read(int length, const signed char* bytes);
  int GetResourceSize(int& size);
  // type 0 the current depth, 1 as 8-bit, 2 as 16-bit.
  int Write(signed char* buffer, int length, int type);

  int Depth() const { return m_depth; }
  int GetColorLUT_InputChan() const;
  int GetColorLUT_OutputChan() const;
  int GetColorLUT_GridCount(int axis) const;
  const uint8_t* GetColorLUT_InkColorPosition() const;
  int GetColorLUT_GridPoint(int axis, int index) const;
  // The integer copy of every table value (node-major), built on demand.
  int* GetColorLUT_clut();
  int* GetColorLUT_clut(int node);
  // The number of values GetColorLUT_clut holds; 0 when it cannot be built.
  uint64_t GetColorLUT_ValueCount() const;
  int SetColorLUT_clut(const int* values);

  int CheckQRTResource() const;
  int ChangeResource8to16();
  int ChangeResource16to8();

  CTKRPQrtResource& Resource() { return m_resource; }

 private:
  void Reset();
  int _GetValue();
  int _WriteBinary(signed char* buffer, int length, int type);
  CTKRPRsrcTagColorTable* ColorTable() const;

  bool ChangeColorTable(uint32_t from, uint32_t to, bool widen, bool gray);
  bool ChangeMonochrome(uint32_t from, uint32_t to, bool widen);
  bool ChangeGammaConversion(uint32_t from, uint32_t to, bool widen);

  int m_depth = 0;
  int* m_cache = nullptr;
  CTKRPQrtResource m_resource;
};
