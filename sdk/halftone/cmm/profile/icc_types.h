#pragma once
// Decoded ICC tag-type records and their readers. A record is one block:
// every pointer in it points into the record's own data area, so the caller
// frees it at once. Fixed-point numbers keep their two halves (ISMPS_Fixed).

#include <cstddef>
#include <cstdint>

#include "sdk/halftone/cmm/profile/icc_profile.h"

enum : int32_t {
  ISMPS_NOTICE_UNTERMINATED_TEXT = 2,
  ISMPS_NOTICE_NO_LANGUAGE = 3,
  ISMPS_NOTICE_STEEP_GAMMA = 4,
};

struct ISMPS_Notices {
  int32_t count;
  int32_t codes[8];
};

// The type signature and reserved bytes every record starts with, as stored.
struct ISMPS_TypeHead {
  char signature[4];
  uint8_t reserved[4];
};

struct icc_XYZNumber {
  ISMPS_Fixed X, Y, Z;
};

struct icc_curve {
  ISMPS_TypeHead head;
  uint32_t count;
  uint16_t* entries;  // none for count 0, a u8Fixed8 gamma for count 1
};

struct icc_parametric_curve {
  ISMPS_TypeHead head;
  int32_t functionType;
  uint16_t reserved;
  int32_t parameterCount;
  ISMPS_Fixed* parameters;  // g, a, b, c, d, e, f
};

struct icc_lut8 {
  ISMPS_TypeHead head;
  uint8_t inputs, outputs, gridPoints, padding;
  ISMPS_Fixed matrix[9];
  uint8_t* inputTables;   // 256 per input channel, interleaved by entry
  uint8_t* clut;          // grid^inputs x outputs
  uint8_t* outputTables;  // 256 per output channel, interleaved by entry
};

struct icc_lut16 {
  ISMPS_TypeHead head;
  uint8_t inputs, outputs, gridPoints, padding;
  ISMPS_Fixed matrix[9];
  uint16_t inputEntries, outputEntries;
  uint16_t* inputTables;
  uint16_t* clut;
  uint16_t* outputTables;
};

struct icc_lut_matrix {
  ISMPS_Fixed values[12];  // 3 x 3 row by row, then the three offsets
};

struct icc_lut_clut {
  uint8_t gridPoints[16];
  uint8_t precision;
  uint8_t padding[3];
  int32_t valueBytes;
  uint8_t* bytes8;    // precision 1
  uint16_t* values16;  // precision 2, host order
};

// A curve of an "mAB "/"mBA " set: an icc_curve or an icc_parametric_curve,
// told apart by the signature of its head.
using icc_lut_curve = ISMPS_TypeHead;

// "mAB " and "mBA " share one layout. pointers[] are in processing order:
// A curves, CLUT, M curves, matrix, B curves for "mAB "; B curves, matrix,
// M curves, CLUT, A curves for "mBA ". Absent elements are null.
struct icc_lutAB {
  ISMPS_TypeHead head;
  uint8_t inputs, outputs;
  uint16_t reserved;
  uint32_t offsetB, offsetMatrix, offsetM, offsetClut, offsetA;
  icc_lut_curve** aCurves;
  icc_lut_curve** mCurves;
  icc_lut_curve** bCurves;
  icc_lut_matrix* matrix;
  icc_lut_clut* clut;
  void* pointers[5];
};
using icc_lutAtoB = icc_lutAB;
using icc_lutBtoA = icc_lutAB;

struct icc_XYZ {
  ISMPS_TypeHead head;
  int32_t count;
  icc_XYZNumber* values;
};

struct icc_grdi {
  ISMPS_TypeHead head;
  uint16_t first, second, count;
  uint16_t* values;
};

struct icc_before_black_point {
  ISMPS_TypeHead head;
  ISMPS_Fixed values[24];
};

struct icc_chromaticity {
  ISMPS_TypeHead head;
  uint16_t channels;
  int32_t colorantType;
  ISMPS_Fixed* xy;  // x, y per channel
};

struct icc_counted_bytes {  // "clro", "data", "text", "ui08"
  ISMPS_TypeHead head;
  uint32_t flag;  // "data" only
  int32_t count;
  uint8_t* bytes;
};

struct icc_colorant {
  char name[32];
  uint16_t pcs[3];
};
struct icc_colorant_table {
  ISMPS_TypeHead head;
  uint32_t count;
  icc_colorant* colorants;
};

struct icc_counted_text {
  int32_t length;
  char* text;
};
struct icc_crd_info {
  ISMPS_TypeHead head;
  int32_t productLength;
  char* product;
  icc_counted_text* crd[4];
};

struct icc_date_time {
  ISMPS_TypeHead head;
  uint16_t values[6];
};

struct icc_device_setting {
  uint32_t signature;  // as stored
  uint32_t valueSize, valueCount;
  uint8_t* values;
};
struct icc_device_combination {
  uint32_t settingCount;
  icc_device_setting** settings;
};
struct icc_device_platform {
  uint32_t platform;  // as stored
  uint32_t size;
  uint32_t combinationCount;
  icc_device_combination** combinations;
};
struct icc_device_settings {
  ISMPS_TypeHead head;
  uint32_t platformCount;
  icc_device_platform** platforms;
};

struct icc_measurement {
  ISMPS_TypeHead head;
  uint32_t observer;
  icc_XYZNumber backing;
  uint32_t geometry;
  ISMPS_Fixed flare;
  uint32_t illuminant;
};

struct icc_mluc_record {
  uint16_t language, country;
  int32_t byteLength;
  uint16_t* text;  // host order
};
struct icc_mluc {
  ISMPS_TypeHead head;
  uint32_t recordCount, recordSize;
  icc_mluc_record** records;
};

struct icc_named_color {
  ISMPS_TypeHead head;
  uint32_t vendorFlag;
  uint32_t count;
  char* prefix;
  char* suffix;
  char** names;
  uint8_t** coordinates;
  int32_t coordinateCount;
  uint8_t* copy;  // the element's bytes after the fixed part
};

struct icc_named_color2_entry {
  char root[32];
  uint16_t pcs[3];
  uint16_t* device;
};
struct icc_named_color2 {
  ISMPS_TypeHead head;
  uint32_t vendorFlags, count, deviceCount;
  char prefix[32], suffix[32];
  icc_named_color2_entry** colours;
};

struct icc_profile_description {
  uint32_t manufacturer, model;  // as stored
  uint8_t attributes[8];
  uint32_t technology;  // as stored
  ISMPS_TypeHead* manufacturerText;  // a "desc" or "mluc" record
  ISMPS_TypeHead* modelText;
};
struct icc_profile_sequence {
  ISMPS_TypeHead head;
  uint32_t count;
  icc_profile_description** descriptions;
};

struct icc_response_point {
  uint16_t device, reserved;
  ISMPS_Fixed measurement;
};
struct icc_response_set {
  uint32_t unit;  // as stored
  uint32_t* counts;
  icc_XYZNumber* xyz;
  icc_response_point** points;
};
struct icc_response_curve_set {
  ISMPS_TypeHead head;
  uint16_t channels, setCount;
  icc_response_set** sets;
};

struct icc_fixed_array {  // "sf32", "uf32"
  ISMPS_TypeHead head;
  int32_t count;
  ISMPS_Fixed* values;
};

struct icc_screening_channel {
  ISMPS_Fixed frequency, angle;
  uint32_t spotShape;
};
struct icc_screening {
  ISMPS_TypeHead head;
  uint32_t flags, channels;
  icc_screening_channel* channel;
};

struct icc_signature {
  ISMPS_TypeHead head;
  uint32_t signature;  // as stored
};

struct icc_ucrbg {
  ISMPS_TypeHead head;
  uint32_t ucrCount, bgCount;
  uint16_t* ucr;
  uint16_t* bg;
  int32_t descriptionLength;
  char* description;
};

struct icc_uint_array {  // "ui16", "ui32", "ui64"
  ISMPS_TypeHead head;
  int32_t count;
  void* values;  // uint16_t, uint32_t or uint64_t by type
};

struct icc_viewing_conditions {
  ISMPS_TypeHead head;
  icc_XYZNumber illuminant, surround;
  uint32_t illuminantType;  // as stored
};

struct icc_text_description {
  ISMPS_TypeHead head;
  int32_t asciiLength;
  char* ascii;
  uint32_t language;
  int32_t unicodeCount;
  uint16_t* unicode;
  uint16_t scriptCode;
  uint8_t scriptCount;
  int32_t macLength;
  uint8_t* mac;
};

struct icc_colour_space {
  char signature[4];
  int32_t channels;
  const char* name;
};
const icc_colour_space* find_colour_space(const void* signature4);

// A reader: -1 when the element is not of its type or is malformed (shorter
// than its type's fixed part, or counts that reach past its size), else the
// size of its record. With a record it fills it (the caller zeroed it).
using ISMPS_TagReader = int32_t (*)(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size,
                                     void* record, ISMPS_Notices* notices);

// The readers of tagFunctions, in its order.
int32_t read_chromaticityType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_colorantOrderType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_colorantTableType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_crdInfoType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_curveType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_dataType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_dateTimeType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_deviceSettingsType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_lut16Type(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_lut8Type(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_lutAtoBType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_lutBtoAType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_measurementType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_multiLocalizedUnicodeType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_namedColorType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_namedColor2Type(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_parametricCurveType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_profileSequenceDescType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_responseCurveSet16Type(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_s15Fixed16ArrayType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_screeningType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_signatureType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_textType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_u16Fixed16ArrayType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_ucrbgType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_uInt8ArrayType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_uInt16ArrayType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_uInt32ArrayType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_uInt64ArrayType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_viewingConditionsType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_XYZType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_textDescriptionType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_GRDIType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);
int32_t read_BeforeBlackPointType(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size, void* record,
                 ISMPS_Notices* notices);

struct ISMPS_TagFunction {
  int32_t index;
  ISMPS_TagReader reader;
};
constexpr int32_t kIsmpsTagFunctionCount = 34;
extern const ISMPS_TagFunction tagFunctions[kIsmpsTagFunctionCount];

// Type indices of tagFunctions that the profile model checks decoded records against.
enum : int32_t {
  ISMPS_TYPE_CURVE = 4,
  ISMPS_TYPE_LUT16 = 8,
  ISMPS_TYPE_LUT8 = 9,
  ISMPS_TYPE_LUT_ATOB = 10,
  ISMPS_TYPE_LUT_BTOA = 11,
  ISMPS_TYPE_PARAMETRIC = 16,
  ISMPS_TYPE_XYZ = 30,
  ISMPS_TYPE_DESC = 31,
  ISMPS_TYPE_GRDI = 32,
  ISMPS_TYPE_TBBP = 33,
};

struct ISMPS_TagDetail {
  int32_t type;
  ISMPS_Notices notices;
  alignas(8) uint8_t record[8];  // the type's record starts here
};
constexpr int32_t kIsmpsTagDetailHead = static_cast<int32_t>(offsetof(ISMPS_TagDetail, record));

ISMPS_TagDetail* read_tag(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size,
                          ISMPS_TagDetail* detail);
int32_t read_tag_size(const ISMPS_ProfileHeader* header, const uint8_t* bytes, int32_t size);

int32_t ISMPS_GetProfileDetailTagData(ISM_CMProfile profile, int32_t elementSize, const void* element, int32_t* size,
                                      ISMPS_TagDetail* detail);

// File sizes of embedded elements, used to step over them (-1: not that type).
int32_t getTagSize_curveType(const uint8_t* bytes, int32_t size);
int32_t getTagSize_parametricCurveType(const uint8_t* bytes, int32_t size);
int32_t getTagSize_lutCurve(const uint8_t* bytes, int32_t size);
int32_t getTagSize_multiLocalizedUnicodeType(const uint8_t* bytes, int32_t size);
int32_t getTagSize_textDescriptionType(const uint8_t* bytes, int32_t size);
int32_t getTagSize_profileSequenceDescriptionText(const uint8_t* bytes, int32_t size);
