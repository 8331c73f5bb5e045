#pragma once

// The library's vocabulary: the tag constants of the media documents and the
// table that maps every MPSListID and MPSDataID to a dot-separated tag path.

#include <map>
#include <string>

namespace msc {

extern const std::string XmlAttr_Lang;
extern const std::string XmlAttr_Attr;
extern const std::string MEDIA_OUTPUT_CPS;
extern const std::string ROOT_TAG;
extern const std::string MODEINFO_TAG;
extern const std::string PMI_TAG;
extern const std::string BANK_NO_TAG;
extern const std::string ALL_PMI_TAG;

static const int MSC_MPSDataID_ICCProfileName = 1021;
static const int MSC_MPSDataID_ICCProfileNameRGB = 1025;
static const int MSC_MPSDataID_DLP4CMYK2CMYK = 1035;
static const int MSC_MPSDataID_DLP4RGB2CMYK = 1036;
static const int MSC_MPSDataID_DLP4CMYK2RGB = 1037;
static const int MSC_MPSDataID_DLP4RGB2RGB = 1038;
static const int MSC_MPSDataID_CalibData4CMYK = 1039;
static const int MSC_MPSDataID_CalibData4RGB = 1040;

// id -> tag path; 92 entries.
const std::map<int, std::string>& OutputTags();

}  // namespace msc
