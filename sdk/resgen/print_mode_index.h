#pragma once

// Print-mode indexes as the generator writes them: a plain description of the
// content (print modes with their items and their HT, MC and WV entries,
// conversion rules, parameter rules) and its encoding into the index's TDFF
// tag tree. The synthetic indexes shipped in build/bin are described here too.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/resgen/tdff_builder.h"

namespace dtf::sdk_resgen {

using Date = std::array<uint16_t, 6>;
// Information items: an id and its signed 32-bit values.
using IntItems = std::vector<std::pair<int32_t, std::vector<int32_t>>>;

struct PrintModeSpec {
  int32_t id = 0;
  std::optional<uint32_t> country;    // absent: visible in every country
  std::optional<int32_t> base;        // added media: the main print mode it extends
  std::optional<int32_t> ht_index;    // each index item absent only to build a broken print mode
  std::optional<int32_t> wv_index;
  std::optional<int32_t> mc_index;
  Date date1{};
  Date date2{};
  IntItems items;
  std::vector<std::pair<int32_t, std::string>> text_items;
};

struct EntrySpec {
  int32_t index = 0;
  IntItems items;
};

// A WV entry: per key, the sub-entries 1, 2, … each (threshold, unit number).
struct WvEntrySpec {
  int32_t index = 0;
  std::vector<std::pair<int32_t, std::vector<std::array<int32_t, 2>>>> keys;
};

struct ConvertRuleSpec {
  int32_t tag = 0;
  IntItems conditions;
  IntItems results;
};

// One parameter rule; absent items are not written.
struct ParamSpec {
  int32_t id = 0;
  std::optional<int32_t> value_type;
  std::optional<int32_t> attribute;
  std::optional<int32_t> value_check;
  std::optional<std::vector<int32_t>> value_ranges;  // pairs
  std::optional<std::vector<int32_t>> value_list;
  std::optional<std::vector<int32_t>> default_values;
  std::optional<std::string> name;
  std::optional<int32_t> count_check;
  std::optional<std::vector<int32_t>> count_ranges;
  std::optional<int32_t> count_flag;
  std::optional<int32_t> public_id;
};

struct CustomParamSpec {
  int32_t print_mode = 0;
  ParamSpec param;
};

struct PrintModeIndexSpec {
  std::string signature = "PMID";
  uint32_t model_code = 0;
  std::optional<uint32_t> country;
  Date date1{};
  Date date2{};
  std::vector<int32_t> public_items;
  std::vector<int32_t> all_items;
  std::vector<int32_t> added_media_mc_items;
  std::vector<PrintModeSpec> print_modes;
  std::vector<EntrySpec> ht_entries;
  std::vector<EntrySpec> mc_entries;
  std::vector<WvEntrySpec> wv_entries;
  std::vector<std::vector<ConvertRuleSpec>> convert_tables;  // table n is tagged n
  std::vector<ParamSpec> params;
  std::vector<CustomParamSpec> custom_params;
};

TdffNode build_print_mode_index(const PrintModeIndexSpec& spec);

// The series of the two plug-in builds.
enum class Series { ru54, za51 };

// The synthetic main index of a series ("PMID") and its added-media index
// ("TVMI").
PrintModeIndexSpec synthetic_print_mode_index(Series series);
PrintModeIndexSpec synthetic_added_media_index(Series series);

}  // namespace dtf::sdk_resgen
