#include "sdk/resgen/print_mode_index.h"

#include "sdk/head_driver/print_mode/pm_index_tags.h"

namespace dtf::sdk_resgen {

namespace {

void write_items(TdffNode& node, const IntItems& items) {
  for (const auto& [id, values] : items) node.ints(id, values);
}

void write_param(TdffNode& node, const ParamSpec& p) {
  if (p.value_type) node.ints(PMI_TAG_VALUE_TYPE, {*p.value_type});
  if (p.attribute) node.ints(PMI_TAG_ATTRIBUTE, {*p.attribute});
  if (p.value_check) node.ints(PMI_TAG_VALUE_CHECK, {*p.value_check});
  if (p.value_ranges) node.ints(PMI_TAG_VALUE_RANGES, *p.value_ranges);
  if (p.value_list) node.ints(PMI_TAG_VALUE_LIST, *p.value_list);
  if (p.default_values) node.ints(PMI_TAG_DEFAULT, *p.default_values);
  if (p.name) node.text(PMI_TAG_NAME, *p.name);
  if (p.count_check) node.ints(PMI_TAG_COUNT_CHECK, {*p.count_check});
  if (p.count_ranges) node.ints(PMI_TAG_COUNT_RANGES, *p.count_ranges);
  if (p.count_flag) node.ints(PMI_TAG_COUNT_FLAG, {*p.count_flag});
  if (p.public_id) node.ints(PMI_TAG_PUBLIC_ID, {*p.public_id});
}

void write_print_mode(TdffNode& node, const PrintModeSpec& pm) {
  if (pm.base) node.ints(PMI_TAG_BASE_PRINT_MODE, {*pm.base});
  if (pm.country) node.u32(PMI_TAG_PM_COUNTRY, *pm.country);
  node.date(PMI_TAG_PM_DATE1, pm.date1);
  node.date(PMI_TAG_PM_DATE2, pm.date2);
  if (pm.ht_index) node.ints(PMI_TAG_HT_INDEX, {*pm.ht_index});
  if (pm.wv_index) node.ints(PMI_TAG_WV_INDEX, {*pm.wv_index});
  if (pm.mc_index) node.ints(PMI_TAG_MC_INDEX, {*pm.mc_index});
  write_items(node, pm.items);
  for (const auto& [id, text] : pm.text_items) node.text(id, text);
}

}  // namespace

TdffNode build_print_mode_index(const PrintModeIndexSpec& spec) {
  TdffNode root;
  root.text(PMI_TAG_SIGNATURE, spec.signature);
  root.u32(PMI_TAG_MODEL_CODE, spec.model_code);
  if (spec.country) root.u32(PMI_TAG_COUNTRY, *spec.country);
  root.date(PMI_TAG_FILE_DATE1, spec.date1);
  root.date(PMI_TAG_FILE_DATE2, spec.date2);

  TdffNode& index = root.dir(PMI_TAG_PM_INDEX);
  TdffNode& modes = index.dir(PMI_TAG_PRINT_MODES);
  for (const PrintModeSpec& pm : spec.print_modes) write_print_mode(modes.dir(pm.id), pm);
  TdffNode& ht = index.dir(PMI_TAG_HT_ENTRIES);
  for (const EntrySpec& e : spec.ht_entries) write_items(ht.dir(e.index), e.items);
  TdffNode& wv = index.dir(PMI_TAG_WV_ENTRIES);
  for (const WvEntrySpec& e : spec.wv_entries) {
    TdffNode& entry = wv.dir(e.index);
    for (const auto& [key, subs] : e.keys) {
      TdffNode& k = entry.dir(key);
      for (size_t i = 0; i < subs.size(); ++i) k.ints(static_cast<int32_t>(i + 1), {subs[i][0], subs[i][1]});
    }
  }
  TdffNode& mc = index.dir(PMI_TAG_MC_ENTRIES);
  for (const EntrySpec& e : spec.mc_entries) write_items(mc.dir(e.index), e.items);
  if (!spec.public_items.empty()) index.ints(PMI_TAG_PUBLIC_ITEMS, spec.public_items);
  if (!spec.all_items.empty()) index.ints(PMI_TAG_ALL_ITEMS, spec.all_items);
  if (!spec.added_media_mc_items.empty()) index.ints(PMI_TAG_ADD_MEDIA_MC_ITEMS, spec.added_media_mc_items);

  TdffNode& tables = root.dir(PMI_TAG_CONVERT_TABLES);
  for (size_t n = 0; n < spec.convert_tables.size(); ++n) {
    TdffNode& table = tables.dir(static_cast<int32_t>(n));
    for (const ConvertRuleSpec& rule : spec.convert_tables[n]) {
      TdffNode& r = table.dir(rule.tag);
      write_items(r.dir(PMI_TAG_CONDITIONS), rule.conditions);
      write_items(r.dir(PMI_TAG_RESULTS), rule.results);
    }
  }

  TdffNode& info = root.dir(PMI_TAG_PARAM_INFO);
  TdffNode& params = info.dir(PMI_TAG_PARAMS);
  for (const ParamSpec& p : spec.params) write_param(params.dir(p.id), p);
  if (!spec.custom_params.empty()) {
    TdffNode& custom = info.dir(PMI_TAG_CUSTOM_PARAMS);
    // One sub-directory per print mode, in the order of their first rule.
    std::vector<std::pair<int32_t, TdffNode*>> by_mode;
    for (const CustomParamSpec& c : spec.custom_params) {
      TdffNode* node = nullptr;
      for (auto& [id, n] : by_mode) {
        if (id == c.print_mode) node = n;
      }
      if (node == nullptr) {
        node = &custom.dir(c.print_mode);
        by_mode.emplace_back(c.print_mode, node);
      }
      write_param(node->dir(c.param.id), c.param);
    }
  }
  return root;
}

// ---- the synthetic content shipped with the build

namespace {

// Information ids of a print mode: media number, print resolution, layer
// count and white flag; halftone resolution, bits and supported intents of
// an HT entry; ink sets of an MC entry. Each is a parameter of the plug-in's
// table, so loading a print mode stores them there.
constexpr int32_t kMedia = 769;
constexpr int32_t kResolutionX = 770;
constexpr int32_t kResolutionY = 771;
constexpr int32_t kLayers = 1645;
constexpr int32_t kWhite = 808;
constexpr int32_t kHalftoneX = 1566;
constexpr int32_t kHalftoneY = 1567;
constexpr int32_t kHalftoneBits = 1568;
constexpr int32_t kInkSet = 786;
constexpr int32_t kColourInkSet = 787;
// The spool types a print mode supports; a print mode without it takes any.
constexpr int32_t kSpoolTypesOfMode = 833;

const std::vector<int32_t> kInksWithWhite = {200, 201, 202, 203, 218};
const std::vector<int32_t> kInksOfAddedMedia = {200, 201, 202, 203, 218, 219};
const std::vector<int32_t> kColourInks = {200, 201, 202, 203};

// A print mode's own items; `extra` may repeat an item of its HT or MC entry,
// which the print mode's own value then overrides.
PrintModeSpec print_mode(int32_t id, int32_t media, int32_t x, int32_t y, int32_t layers, int32_t white, int32_t ht,
                         int32_t wv, int32_t mc, std::optional<uint32_t> country = std::nullopt,
                         const IntItems& extra = {}) {
  PrintModeSpec pm;
  pm.id = id;
  pm.country = country;
  pm.ht_index = ht;
  pm.wv_index = wv;
  pm.mc_index = mc;
  pm.date1 = {2024, 3, 15, 9, 0, 0};
  pm.date2 = {2024, 4, 2, 17, 30, 0};
  pm.items = {{kMedia, {media}}, {kResolutionX, {x}}, {kResolutionY, {y}}, {kLayers, {layers}}, {kWhite, {white}}};
  pm.items.insert(pm.items.end(), extra.begin(), extra.end());
  return pm;
}

EntrySpec ht_entry(int32_t index, int32_t x, int32_t y, int32_t bits, std::vector<int32_t> intents) {
  return {index,
          {{kHalftoneX, {x}}, {kHalftoneY, {y}}, {kHalftoneBits, {bits}}, {PMI_ITEM_SUPPORT_INTENT, intents}}};
}

EntrySpec mc_entry(int32_t index, std::vector<int32_t> inks) {
  return {index, {{kInkSet, std::move(inks)}, {kColourInkSet, kColourInks}}};
}

// Access of a parameter through the public interface.
constexpr int32_t kReadWrite = 0;
constexpr int32_t kReadOnly = 1;
constexpr int32_t kWriteOnly = 2;
constexpr int32_t kInternal = 3;
constexpr int32_t kLargest = 0x7FFFFFFF;

ParamSpec scalar(int32_t id, const char* name, int32_t value, int32_t access = kReadWrite,
                 std::optional<std::vector<int32_t>> ranges = std::nullopt,
                 std::optional<int32_t> public_id = std::nullopt) {
  ParamSpec p;
  p.id = id, p.value_type = 1, p.attribute = access, p.name = name, p.default_values = {{value}};
  if (ranges) p.value_check = 1, p.value_ranges = std::move(ranges);
  p.public_id = public_id;
  return p;
}

ParamSpec int_list(int32_t id, const char* name, std::optional<std::vector<int32_t>> values,
                   int32_t access = kReadWrite, std::optional<int32_t> public_id = std::nullopt) {
  ParamSpec p;
  p.id = id, p.value_type = -1, p.attribute = access, p.name = name, p.default_values = std::move(values);
  p.count_check = 1, p.count_ranges = {{0, 64}}, p.count_flag = 1;
  p.public_id = public_id;
  return p;
}

// Texts and byte blocks: any length up to the limit, empty allowed.
ParamSpec blob(int32_t id, int32_t type, const char* name, int32_t longest, int32_t access = kReadWrite,
               std::optional<int32_t> public_id = std::nullopt) {
  ParamSpec p;
  p.id = id, p.value_type = type, p.attribute = access, p.name = name;
  p.count_check = 1, p.count_ranges = {{0, longest}}, p.count_flag = 1;
  p.public_id = public_id;
  return p;
}

ParamSpec text(int32_t id, const char* name, int32_t longest = 1024, int32_t access = kReadWrite,
               std::optional<int32_t> public_id = std::nullopt) {
  return blob(id, -4, name, longest, access, public_id);
}

ParamSpec bytes(int32_t id, const char* name, int32_t longest = kLargest, int32_t access = kReadWrite,
                std::optional<int32_t> public_id = std::nullopt) {
  return blob(id, -3, name, longest, access, public_id);
}

// Every parameter the plug-in's code reads or writes, with the public ids
// the program uses.
std::vector<ParamSpec> parameter_rules(int32_t default_print_mode) {
  std::vector<ParamSpec> rules;
  ParamSpec p;
  rules.push_back(scalar(257, "PRV_REINITIALIZE", 0, kWriteOnly, {{0, 1}}));
  rules.push_back(scalar(258, "PRINT_MODE", default_print_mode, kReadWrite, {{0, kLargest}}));
  rules.push_back(scalar(259, "PRINT_MODE_NUM", 0, kReadOnly));
  rules.push_back(scalar(260, "PRV_TABLE_END", 0, kInternal, std::nullopt, -1));
  rules.push_back(text(261, "INI_FOLDER", 1024, kReadOnly));
  p = {};
  p.id = 262, p.value_type = -4, p.attribute = 1, p.count_check = 1, p.count_ranges = {{1, 1024}}, p.count_flag = 1;
  p.name = "PM_PATH";
  rules.push_back(p);
  for (const auto& [id, name] : std::vector<std::pair<int32_t, const char*>>{{263, "HT_PATH"},
                                                                             {264, "HR_PATH"},
                                                                             {265, "MW_PATH"},
                                                                             {266, "MR_PATH"},
                                                                             {267, "UC_PATH"},
                                                                             {268, "CR_PATH"},
                                                                             {269, "LOG_FOLDER"}}) {
    rules.push_back(text(id, name, 1024, kReadOnly));
  }
  p = {};
  p.id = 270, p.value_type = 1, p.name = "LOG_LEVEL", p.default_values = {{0}};
  rules.push_back(p);
  rules.push_back(scalar(272, "JOB_KIND", 0, kReadWrite, {{0, 255}}, 104));
  rules.push_back(scalar(273, "JOB_BITS", 0, kReadWrite, {{0, 255}}, 106));
  rules.push_back(scalar(277, "MW_SWITCH", 0, kInternal, {{0, 1}}));
  rules.push_back(scalar(278, "SUPPORT_IMAGE_INFO_MAX", 3, kReadOnly));
  rules.push_back(scalar(279, "SUPPORT_CONV_INFO_MAX", 3, kReadOnly));
  rules.push_back(scalar(280, "OUT_GROUP_INFO_MAX", 2, kReadOnly));
  rules.push_back(scalar(281, "SUPPORT_CCC_INFO_MAX", 1, kReadOnly));
  rules.push_back(scalar(282, "SUPPORT_AREA_INFO_MAX", 3, kReadOnly));
  rules.push_back(scalar(283, "SUPPORT_BANDBMP_INFO_MAX", 3, kReadOnly));
  rules.push_back(int_list(284, "SUPPORT_INK_CODE", {{100, 101, 102, 200, 201, 202, 203, 218, 219}}, kReadOnly));
  rules.push_back(int_list(285, "SUPPORT_INPUT_DATA_TYPE", {{1, 2, 3, 4, -1, -2, -3, 8}}, kReadOnly));
  rules.push_back(int_list(286, "SUPPORT_INPUT_DATA_CH", {{1, 2, 3, 4, 5, 6}}, kReadOnly));
  rules.push_back(int_list(287, "SUPPORT_INPUT_DATA_CH_CODE",
                           {{17, 18, 50, 51, 52, 100, 101, 102, 200, 201, 202, 203, 218, 219}}, kReadOnly));
  rules.push_back(scalar(288, "REPEAT_PRINT_SUPPORT", 1, kReadOnly));
  p = {};
  p.id = 289, p.value_type = 1, p.attribute = 0, p.value_check = 1, p.value_ranges = {{1, 16}};
  p.default_values = {{1}}, p.name = "HT_THREAD_NUM", p.public_id = 289;
  rules.push_back(p);
  for (int32_t id = 290; id <= 295; ++id) rules.push_back(text(id, "MODULE_PATH", 1024, kReadOnly));
  rules.push_back(int_list(297, "SUPPORT_RESOLUTION",
                           {{300, 300, 360, 360, 360, 720, 720, 720, 720, 1440, 1440, 1440}}, kReadOnly));
  rules.push_back(int_list(298, "SUPPORT_INPUT_DATA_TYPE_2ND", std::nullopt, kReadOnly));
  p = {};
  p.id = 299, p.value_type = -4, p.name = "IMAGE_FOLDER";
  rules.push_back(p);
  p = {};
  p.id = 300, p.value_type = 1, p.attribute = 0, p.value_check = 1, p.value_ranges = {{0, 1024}};
  p.default_values = {{0}}, p.name = "MW_SPOOL_BUFFER_SIZE", p.public_id = 300;
  rules.push_back(p);
  rules.push_back(scalar(301, "API_VERSION", 0, kReadOnly, std::nullopt, 107));
  rules.push_back(text(302, "VERSION", 64, kReadOnly));
  rules.push_back(int_list(303, "SUPPORT_SPOOL_TYPE", {{0, 1, 2, 3, 4, 5, 6, 7}}, kReadOnly));
  p = {};
  p.id = 308, p.value_type = 1, p.value_check = 2, p.value_list = {{-1, 0, 1, 2, 3, 4, 5, 6, 7}};
  p.default_values = {{0}}, p.name = "SPOOL_FUNC_TYPE", p.public_id = 308;
  rules.push_back(p);
  rules.push_back(text(312, "AM_PATH", 1024, kReadOnly));
  rules.push_back(text(313, "AR_PATH", 1024, kReadOnly));
  rules.push_back(scalar(315, "OUT_GROUP_FREE", 1, kReadOnly, std::nullopt, -1));

  rules.push_back(scalar(512, "PAPER_UNIT_X", 360, kReadOnly));
  rules.push_back(scalar(513, "PAPER_UNIT_Y", 360, kReadOnly));
  rules.push_back(scalar(514, "SOURCE_OFFSET_X", 0, kReadOnly));
  rules.push_back(scalar(515, "MARGIN_BOTTOM", 71, kReadOnly));
  rules.push_back(int_list(516, "CH_CMYK", {{4, 5, 6, 7}}, kReadOnly));
  rules.push_back(int_list(517, "CH_RGB", {{0, 1, 2, 3}}, kReadOnly));
  rules.push_back(int_list(518, "SRC_INKSET_ALL", kInksWithWhite, kReadOnly));
  rules.push_back(int_list(519, "SRC_INKSET_COLOR", kColourInks, kReadOnly));
  rules.push_back(int_list(520, "CH_TINTED_WHITE", {{218}}, kReadOnly));
  rules.push_back(int_list(523, "CH_CMYK_X", {{4, 5, 6, 7, 3}}, kReadOnly));
  rules.push_back(scalar(528, "MARGIN_TOP", 71, kReadOnly, std::nullopt, 212));
  rules.push_back(scalar(529, "MARGIN_LEFT", 71, kReadOnly, std::nullopt, 213));
  rules.push_back(scalar(530, "MARGIN_RIGHT", 71, kReadOnly, std::nullopt, 214));
  rules.push_back(scalar(532, "INPUT_ALL_INKS", 0, kReadOnly));

  rules.push_back(scalar(kMedia, "MEDIA", 0, kReadOnly));
  rules.push_back(scalar(kResolutionX, "PRT_RES_X", 720, kReadOnly));
  rules.push_back(scalar(kResolutionY, "PRT_RES_Y", 1440, kReadOnly));
  rules.push_back(scalar(774, "BIDIRECTIONAL", 1, kReadOnly));
  rules.push_back(scalar(777, "PAGE_MODE", 0, kReadWrite, {{0, 9}}));
  rules.push_back(scalar(783, "PAPER_SIZE_ID", 0, kInternal, {{0, 1000}}, -1));
  rules.push_back(scalar(784, "PAPER_SIZE_X", 0, kInternal, {{0, kLargest}}, -1));
  rules.push_back(scalar(785, "PAPER_SIZE_Y", 0, kInternal, {{0, kLargest}}, -1));
  p = {};
  p.id = kInkSet, p.value_type = -1, p.value_check = 2, p.value_list = kInksOfAddedMedia, p.count_check = 1;
  p.count_ranges = {{1, 20}}, p.count_flag = 0, p.default_values = kInksWithWhite, p.name = "INK_SET";
  p.public_id = 315;
  rules.push_back(p);
  rules.push_back(int_list(kColourInkSet, "INKSET_COLOR", kColourInks, kReadOnly));
  rules.push_back(int_list(789, "INKSET_TINTED_WHITE", {{218}}, kReadOnly));
  rules.push_back(scalar(791, "HEAD_SPLIT", 1, kReadOnly));
  rules.push_back(scalar(795, "REPEAT_ACTIVE", 0, kInternal));
  rules.push_back(scalar(kWhite, "WHITE", 0, kReadOnly, std::nullopt, 320));
  rules.push_back(scalar(835, "TVR3_VALUE", 0, kReadOnly));
  rules.push_back(scalar(836, "SPOT_COLOR", 0, kReadWrite, {{0, 1}}));
  rules.push_back(int_list(855, "ADDITIONAL_INKS", std::nullopt, kReadOnly));

  rules.push_back(text(1042, "TVMC_FOLDER", 1024));
  rules.push_back(scalar(1046, "WHITE_USAGE", -1, kReadWrite, {{-1, 2}}));
  for (int32_t id : {1072, 1076, 1077, 1078}) rules.push_back(bytes(id, "THUMBNAIL"));
  rules.push_back(scalar(1079, "GEOMETRIC", 0, kReadWrite, {{0, 1}}));

  rules.push_back(text(1280, "DOCUMENT_NAME", 256));
  for (int32_t id = 1281; id <= 1285; ++id) rules.push_back(text(id, "JOB_INFO", 256));
  rules.push_back(scalar(1287, "JOB_ID", 0, kReadWrite, {{0, kLargest}}));
  p = {};
  p.id = 1295, p.value_type = 1, p.value_check = 2, p.value_list = {{0, 1, 2}}, p.default_values = {{0}};
  p.name = "DOT_COUNT_MODE";
  rules.push_back(p);
  rules.push_back(bytes(1297, "THUMBNAIL_CONTAINER"));
  rules.push_back(scalar(1299, "INKAMOUNT_CALC_MODE", 0, kReadWrite, {{0, 2}}));
  rules.push_back(scalar(1300, "INKAMOUNT_SKIP_PIXEL", 0, kReadWrite, {{0, 16}}));
  rules.push_back(text(1302, "JOB_COMMENT", 1024));

  rules.push_back(text(1550, "DATA_FILE_A", 1024, kInternal));
  rules.push_back(bytes(1551, "DATA_A", kLargest, kInternal));
  rules.push_back(text(1552, "DATA_FILE_B", 1024, kInternal));
  rules.push_back(bytes(1553, "DATA_B", kLargest, kInternal));
  p = int_list(1555, "MDF_VALUE", std::nullopt);
  p.value_check = 1, p.value_ranges = {{0, 2048}};
  rules.push_back(p);
  rules.push_back(scalar(kHalftoneX, "HT_PRT_RES_X", 720, kReadOnly));
  rules.push_back(scalar(kHalftoneY, "HT_PRT_RES_Y", 1440, kReadOnly));
  rules.push_back(scalar(kHalftoneBits, "HT_PRT_BIT", 2, kReadOnly, {{1, 2}}));
  rules.push_back(int_list(PMI_ITEM_SUPPORT_INTENT, "SUPPORT_INTENT", {{0, 1, 2, 3}}, kReadOnly));
  rules.push_back(scalar(1584, "LAYER_NUMBER", 0, kInternal));
  rules.push_back(bytes(1585, "DATA_IN_USE_A", kLargest, kInternal));
  rules.push_back(bytes(1586, "DATA_IN_USE_B", kLargest, kInternal));
  // Public 619, 624 to 627 and 656 are also the custom parameters of a
  // conversion: per-ink amounts in 1/1024, percent and doubles.
  p = int_list(1591, "MDF_RATIO", std::nullopt, kReadWrite, 624);
  p.value_check = 1, p.value_ranges = {{0, 200}};
  rules.push_back(p);
  for (int32_t id : {1592, 1593, 1594}) {
    rules.push_back(scalar(id, "MDF_SPECIAL_RATIO", 100, kReadWrite, {{0, 200}}, 625 + (id - 1592)));
  }
  rules.push_back(int_list(1595, "HT_INKSET_IN", std::nullopt, kReadOnly));
  rules.push_back(int_list(1596, "HT_INKSET_OUT", std::nullopt, kReadOnly));
  rules.push_back(scalar(1610, "STACKED_LAYERS", 0, kReadOnly, {{0, 16}}));
  rules.push_back(bytes(1612, "CALIBRATION", 1 << 20, kReadWrite, 613));
  rules.push_back(bytes(1622, "MEDIA_PROFILE", 1 << 24));
  rules.push_back(scalar(1623, "CALIBRATION_STATUS", 0, kReadOnly));
  rules.push_back(bytes(1627, "LUT_EDIT_CACHE", kLargest, kInternal));
  rules.push_back(scalar(kLayers, "LAYERS", 1, kReadOnly, std::nullopt, 318));
  rules.push_back(scalar(1660, "INTENT", 0, kInternal));
  rules.push_back(blob(1669, -7, "MDF_VALUE_REAL", 64, kReadWrite, 656));

  rules.push_back(bytes(2314, "MW_PARAMETERS", kLargest, kInternal));
  rules.push_back(scalar(2323, "ESC_I_SENT", 0, kInternal));
  rules.push_back(scalar(2341, "OUT_WIDTH", 0, kReadOnly));
  rules.push_back(scalar(2342, "OUT_HEIGHT", 0, kReadOnly));
  rules.push_back(scalar(2344, "COMMENT_LENGTH", 0, kReadOnly));
  rules.push_back(bytes(2356, "PAGE_END_BYTE", 16, kInternal));
  rules.push_back(scalar(2357, "WHITE_USAGE_FLAG", 0, kReadOnly));
  return rules;
}

CustomParamSpec custom_rule(int32_t print_mode, ParamSpec param) { return {print_mode, std::move(param)}; }

PrintModeIndexSpec base_index(uint32_t model_code) {
  PrintModeIndexSpec s;
  s.model_code = model_code;
  s.country = 0x1;
  s.date1 = {2024, 5, 17, 10, 30, 0};
  s.date2 = {2024, 6, 1, 0, 0, 0};
  s.public_items = {kMedia, kResolutionX, kResolutionY, kLayers, kWhite};
  s.all_items = {kMedia,     kResolutionX, kResolutionY,  kLayers,
                 kWhite,     kHalftoneX,   kHalftoneY,    kHalftoneBits,
                 PMI_ITEM_SUPPORT_INTENT};
  s.added_media_mc_items = {kInkSet, kColourInkSet};
  s.params = parameter_rules(model_code == 0x0900 ? 402200 : 300100);
  s.convert_tables = {
      {{1, {{308, {5}}}, {{1295, {0}}}}, {2, {{308, {2}}}, {{1295, {2}}, {1299, {1}}}}},
      {{7, {{258, {402200}}, {289, {1}}}, {{289, {4}}}}},
  };
  return s;
}

}  // namespace

PrintModeIndexSpec synthetic_print_mode_index(Series series) {
  if (series == Series::ru54) {
    PrintModeIndexSpec s = base_index(0x0900);
    s.print_modes = {
        print_mode(402200, 4022, 720, 1440, 2, 1, 1, 1, 1),
        print_mode(402203, 4022, 720, 720, 2, 1, 2, 1, 1, std::nullopt,
                   {{kHalftoneBits, {1}}, {kSpoolTypesOfMode, {0, 2, 5}}}),
        print_mode(402400, 4024, 1440, 1440, 1, 0, 3, 2, 2),
        print_mode(500000, 5000, 360, 720, 1, 1, 1, 0, 0, 0x1),
        print_mode(600000, 6000, 720, 720, 2, 1, 2, 2, 1, 0x2),  // for another region: not visible here
    };
    s.ht_entries = {ht_entry(1, 720, 1440, 2, {0, 1, 2, 3}), ht_entry(2, 720, 720, 2, {0, 1}),
                    ht_entry(3, 1440, 1440, 1, {1})};
    s.mc_entries = {mc_entry(1, kInksWithWhite), mc_entry(2, kColourInks)};
    s.wv_entries = {{1, {{1, {{{1440, 1}}, {{720, 2}}, {{0, 3}}}}, {2, {{{0, 7}}}}}},
                    {2, {{1, {{{720, 4}}, {{0, 5}}}}}}};
    ParamSpec inks;
    inks.id = kInkSet, inks.value_check = 2, inks.value_list = kInksOfAddedMedia, inks.default_values = kInksWithWhite;
    ParamSpec threads;
    threads.id = 289, threads.value_check = 1, threads.value_ranges = {{1, 8}};
    ParamSpec colour_only;
    colour_only.id = kInkSet, colour_only.value_check = 2, colour_only.value_list = kColourInks;
    colour_only.count_check = 1, colour_only.count_ranges = {{4, 4}}, colour_only.count_flag = 0;
    colour_only.default_values = kColourInks;
    s.custom_params = {custom_rule(402200, inks), custom_rule(402200, threads), custom_rule(402400, colour_only)};
    return s;
  }
  PrintModeIndexSpec s = base_index(0x0600);
  s.print_modes = {
      print_mode(300100, 3001, 720, 720, 1, 0, 1, 1, 1),
      print_mode(300101, 3001, 720, 1440, 2, 1, 2, 1, 1),
      print_mode(300200, 3002, 360, 360, 1, 1, 1, 0, 0),
  };
  s.ht_entries = {ht_entry(1, 720, 720, 2, {0, 1}), ht_entry(2, 720, 1440, 2, {0, 1, 2})};
  s.mc_entries = {mc_entry(1, kInksWithWhite)};
  s.wv_entries = {{1, {{1, {{{720, 1}}, {{0, 2}}}}}}};
  return s;
}

PrintModeIndexSpec synthetic_added_media_index(Series series) {
  const PrintModeIndexSpec main = synthetic_print_mode_index(series);
  PrintModeIndexSpec s;
  s.signature = "TVMI";
  s.model_code = main.model_code;
  s.country = main.country;
  s.date1 = {2024, 7, 1, 12, 0, 0};
  s.date2 = {2024, 7, 2, 12, 0, 0};
  const int32_t first_base = main.print_modes.front().id;
  const int32_t last_base = main.print_modes[main.print_modes.size() - (series == Series::ru54 ? 2 : 1)].id;
  const int32_t first_id = series == Series::ru54 ? 100000001 : 100000101;

  // The first extends a main print mode with its own media number and MC
  // entry; the second only names the print mode it extends.
  PrintModeSpec own;
  own.id = first_id;
  own.base = first_base;
  own.ht_index = 0;
  own.wv_index = 0;
  own.mc_index = 1;
  own.items = {{kMedia, {9001}}};
  PrintModeSpec plain;
  plain.id = first_id + 1;
  plain.base = last_base;
  plain.ht_index = 0;
  plain.wv_index = 0;
  plain.mc_index = 0;
  s.print_modes = {own, plain};
  s.mc_entries = {mc_entry(1, {200, 201, 202, 203, 218, 219})};
  return s;
}

}  // namespace dtf::sdk_resgen
