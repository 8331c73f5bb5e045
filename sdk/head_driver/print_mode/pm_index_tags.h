#pragma once

// The tag tree of a print-mode index (a TDFF document). Shared by the reader
// and by the resource generator, which writes indexes in this layout.

#include <cstdint>

// Root.
constexpr int32_t PMI_TAG_SIGNATURE = 0x40000001;  // text: "PMID", or "TVMI" for added media
constexpr int32_t PMI_TAG_MODEL_CODE = 0x40000003;
constexpr int32_t PMI_TAG_COUNTRY = 0x40000004;
constexpr int32_t PMI_TAG_FILE_DATE1 = 0x40000005;
constexpr int32_t PMI_TAG_FILE_DATE2 = 0x40000006;
constexpr int32_t PMI_TAG_PM_INDEX = 0x40000007;
constexpr int32_t PMI_TAG_CONVERT_TABLES = 0x40000008;
constexpr int32_t PMI_TAG_PARAM_INFO = 0x4000000a;

// Under the print-mode index.
constexpr int32_t PMI_TAG_PRINT_MODES = 0x40001001;  // one sub-directory per print mode, tagged by its id
constexpr int32_t PMI_TAG_HT_ENTRIES = 0x40001002;
constexpr int32_t PMI_TAG_WV_ENTRIES = 0x40001003;
constexpr int32_t PMI_TAG_MC_ENTRIES = 0x40001004;
constexpr int32_t PMI_TAG_PUBLIC_ITEMS = 0x4000100a;
constexpr int32_t PMI_TAG_ALL_ITEMS = 0x4000100b;
constexpr int32_t PMI_TAG_ADD_MEDIA_MC_ITEMS = 0x4000100c;

// In a print mode; every other tag is an information item.
constexpr int32_t PMI_TAG_BASE_PRINT_MODE = 0x40003001;
constexpr int32_t PMI_TAG_PM_COUNTRY = 0x40003002;
constexpr int32_t PMI_TAG_PM_DATE1 = 0x40003050;
constexpr int32_t PMI_TAG_PM_DATE2 = 0x40003051;
constexpr int32_t PMI_TAG_HT_INDEX = 0x40003064;
constexpr int32_t PMI_TAG_WV_INDEX = 0x40003065;
constexpr int32_t PMI_TAG_MC_INDEX = 0x40003066;

// The HT item that lists the supported rendering intents.
constexpr int32_t PMI_ITEM_SUPPORT_INTENT = 1570;

// A conversion rule's two directories.
constexpr int32_t PMI_TAG_CONDITIONS = 0x400032bc;
constexpr int32_t PMI_TAG_RESULTS = 0x400032bd;

// Parameter information.
constexpr int32_t PMI_TAG_PARAMS = 0x400011f4;
constexpr int32_t PMI_TAG_CUSTOM_PARAMS = 0x400011f5;
constexpr int32_t PMI_TAG_VALUE_TYPE = 0x40003258;
constexpr int32_t PMI_TAG_ATTRIBUTE = 0x40003259;
constexpr int32_t PMI_TAG_VALUE_CHECK = 0x4000325a;
constexpr int32_t PMI_TAG_VALUE_RANGES = 0x4000325b;
constexpr int32_t PMI_TAG_VALUE_LIST = 0x4000325c;
constexpr int32_t PMI_TAG_DEFAULT = 0x4000325d;
constexpr int32_t PMI_TAG_NAME = 0x4000325e;
constexpr int32_t PMI_TAG_COUNT_CHECK = 0x4000325f;
constexpr int32_t PMI_TAG_COUNT_RANGES = 0x40003260;
constexpr int32_t PMI_TAG_COUNT_FLAG = 0x40003261;
constexpr int32_t PMI_TAG_PUBLIC_ID = 0x40003262;

// Longest parameter name, terminator excluded.
constexpr uint32_t PMI_NAME_MAX = 128;
// The public id of a parameter that names none.
constexpr int32_t PMI_NO_PUBLIC_ID = -9999;
// Print-mode ids at or above this belong to the added-media index.
constexpr int32_t PMI_ADDED_MEDIA_FIRST_ID = 100000000;
