#pragma once

// The tag types of a tagged resource: a tag base whose constructor appends
// the type's entries to the signature. Reading and writing are the record
// operations of CTKRPTagData; the count functions size the variable entries
// from the bytes read before them.

#include <cstdint>

#include "sdk/halftone/resources/tagged/tag_records.h"

// Colour lookup tables ("clut"/"cgry" 8-bit, "wlut"/"wgry" 16-bit):
// 1 inputs, 2 outputs, 3 attribute, 4 grid count per input, 5 ink colour
// position per output, 6 grid points (all axes in turn), 7 table (one value
// per output for each grid node; none without inputs).
class CTKRPRsrcTagColorTable : public CTKRPRsrcTagBase {
 public:
  enum Field { kInputs = 1, kOutputs, kAttribute, kGridCounts, kInkPositions, kGridPoints, kTable, kFieldCount };

  uint32_t ElementWidth() const { return m_width; }
  uint32_t inputs() const { return TagEntryByte(this, kInputs, 0); }
  uint32_t outputs() const { return TagEntryByte(this, kOutputs, 0); }
  uint32_t grid(int axis) const;
  uint64_t nodes() const;

  bool inputChan(uint8_t count);
  bool outputChan(uint8_t count);
  bool gridCount(int axis, uint8_t count);
  uint8_t* inkColorPosition() const;
  uint8_t* gridPoint(int axis) const;
  uint8_t* clut(uint64_t node) const;
  uint8_t* attribute() const;

 protected:
  explicit CTKRPRsrcTagColorTable(uint32_t width, uint32_t signature);

 private:
  uint32_t m_width;
};

class CTKRPRsrcTagTypeColorLookupTable : public CTKRPRsrcTagColorTable {
 public:
  CTKRPRsrcTagTypeColorLookupTable();
};

class CTKRPRsrcTagTypeColorLookupTable16 : public CTKRPRsrcTagColorTable {
 public:
  CTKRPRsrcTagTypeColorLookupTable16();
};

// Monochrome tables ("mlut" 8-bit, "wmlt" 16-bit): 1 inputs (1), 2 outputs
// (1), 3 attribute, 4 grid count g, 5 grid points (inputs x g), 6 table
// (outputs x g^inputs).
class CTKRPRsrcTagMonochrome : public CTKRPRsrcTagBase {
 public:
  enum Field { kInputs = 1, kOutputs, kAttribute, kGridCount, kGridPoints, kTable, kFieldCount };

  uint32_t ElementWidth() const { return m_width; }
  uint32_t inputs() const { return TagEntryByte(this, kInputs, 0); }
  uint32_t outputs() const { return TagEntryByte(this, kOutputs, 0); }
  uint32_t grid() const { return TagEntryByte(this, kGridCount, 0); }
  bool gridCount(uint8_t count);
  uint8_t* gridPoints() const;
  uint8_t* table() const;

 protected:
  CTKRPRsrcTagMonochrome(uint32_t width, uint32_t signature);

 private:
  uint32_t m_width;
};

class CTKRPRsrcTagTypeMonochromeTable : public CTKRPRsrcTagMonochrome {
 public:
  explicit CTKRPRsrcTagTypeMonochromeTable(const char* unused = nullptr);
};

class CTKRPRsrcTagTypeMonochromeTable16 : public CTKRPRsrcTagMonochrome {
 public:
  explicit CTKRPRsrcTagTypeMonochromeTable16(const char* unused = nullptr);
};

// Gamma conversion tables ("gmcn" 256 bytes, "wgcn" 65536 u16).
class CTKRPRsrcTagGammaConversion : public CTKRPRsrcTagBase {
 public:
  uint32_t ElementWidth() const { return m_width; }
  uint32_t Entries() const { return GetAllocTableCount(3); }
  uint8_t* table() const { return GetDataBuffer(GetAllocTableOffset(3)); }

 protected:
  CTKRPRsrcTagGammaConversion(uint32_t width, uint32_t entries, uint32_t signature);

 private:
  uint32_t m_width;
};

class CTKRPRsrcTagTypeGammaConversionTable : public CTKRPRsrcTagGammaConversion {
 public:
  CTKRPRsrcTagTypeGammaConversionTable();
};

class CTKRPRsrcTagTypeGammaConversionTable16 : public CTKRPRsrcTagGammaConversion {
 public:
  CTKRPRsrcTagTypeGammaConversionTable16();
};

// The black-and-white photo table: 1 inputs, 2 outputs, 3, 4 u16 grid
// counts, 5 u16 gamma, 6, 7 maximum-value code, 8 two bytes, 9 ink codes,
// 10 grid points, 11 u16 table.
class CTKRPRsrcTagTypeMonoveil : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeMonoveil();
};

// The 16-bit gray table; the shape of "mnvl" with one-byte grid counts.
class CTKRPRsrcTagTypeEnhancedGrayTable : public CTKRPRsrcTagBase {
 public:
  explicit CTKRPRsrcTagTypeEnhancedGrayTable(const char* unused = nullptr);
};

class CTKRPRsrcTagTypeColorToneControl : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeColorToneControl();
};

class CTKRPRsrcTagTypeInkDuty : public CTKRPRsrcTagBase {
 public:
  // The version text's leading digits select the layout: from 5100 on a
  // count byte n, n codes and n u16 duties; before it 19 u16 duties.
  explicit CTKRPRsrcTagTypeInkDuty(const char* version, const char* unused = nullptr);
  int32_t Version() const { return version; }

 private:
  int32_t version = 0;
};

// Small fixed tags.
class CTKRPRsrcTagTypeDoubleGamma : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeDoubleGamma();
};
class CTKRPRsrcTagTypeColorSpace : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeColorSpace();
};
class CTKRPRsrcTagTypeChromaControl : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeChromaControl();
};
class CTKRPRsrcTagTypeDensityControl : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeDensityControl();
};
class CTKRPRsrcTagTypeEncodeDecode : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeEncodeDecode();
};
class CTKRPRsrcTagTypeHueControl : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeHueControl();
};
class CTKRPRsrcTagTypeMediaId : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeMediaId();
};
class CTKRPRsrcTagTypeModelCode : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeModelCode();
};
class CTKRPRsrcTagTypeResolution : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeResolution();
};
class CTKRPRsrcTagTypeResourceType : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeResourceType();
};
class CTKRPRsrcTagTypeTargetGamma : public CTKRPRsrcTagBase {
 public:
  CTKRPRsrcTagTypeTargetGamma();
};

// The tag type of a signature, carrying that signature (an alias keeps its
// own: a "cgry" tag stays "cgry"); an unknown signature gives a bare tag
// base. The version is the resource header's four version characters,
// which the ink-duty tag needs. Null when memory runs out.
CTKRPRsrcTagBase* TKRPNewTagType(uint32_t signature, const char* version);

