// Hostile print-mode indexes: mutated copies of the generated main and
// added-media indexes go through every query of the print-mode control,
// whose answers are the plug-in's codes; nothing crashes or reads past what
// it hands out. Run under the sanitizer build as well.

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/head_driver/print_mode/print_mode_control.h"
#include "sdk/resgen/print_mode_index.h"

namespace {

using namespace dtf::sdk_resgen;

void mutate(std::vector<uint8_t>& bytes, std::mt19937& random) {
  const uint32_t interesting[] = {0, 1, 2, 0x7FFFFFFF, 0xFFFFFFFF, 0x40000001, 100, 0x40003064};
  const int edits = 1 + static_cast<int>(random() % 3);
  for (int e = 0; e < edits; ++e) {
    const size_t at = random() % (bytes.size() - 4);
    if (random() % 2 == 0) {
      bytes[at] = static_cast<uint8_t>(random());
    } else {
      const uint32_t v = interesting[random() % std::size(interesting)];
      std::memcpy(&bytes[at & ~size_t{3}], &v, 4);
    }
  }
}

// Every record and value the control hands out is read, so a pointer that
// led outside its block would show.
void read_records(const std::vector<uint8_t>& block, uint32_t count, bool custom) {
  volatile uint32_t sink = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (custom) {
      const auto& r = reinterpret_cast<const CUSTOM_PARAMID_INFO*>(block.data())[i];
      for (int32_t k = 0; k < r.value_range_num; ++k) sink = sink + static_cast<uint32_t>(r.value_ranges[k].maximum);
      for (uint32_t k = 0; k < r.value_list_num; ++k) sink = sink + static_cast<uint32_t>(r.value_list[k]);
    } else {
      const auto& r = reinterpret_cast<const PARAMID_INFO*>(block.data())[i];
      for (int32_t k = 0; k < r.value_range_num; ++k) sink = sink + static_cast<uint32_t>(r.value_ranges[k].maximum);
      for (uint32_t k = 0; k < r.value_list_num; ++k) sink = sink + static_cast<uint32_t>(r.value_list[k]);
      for (int32_t k = 0; k < r.count_range_num; ++k) sink = sink + static_cast<uint32_t>(r.count_ranges[k].minimum);
      if (r.name != nullptr) sink = sink + static_cast<uint32_t>(static_cast<int32_t>(std::strlen(r.name)));
      for (uint32_t k = 0; k < r.default_num; ++k) sink = sink + static_cast<uint32_t>(static_cast<const int32_t*>(r.default_values)[k]);
    }
  }
}

void query_everything(CPrintModeControl& control) {
  std::vector<int32_t> ids(64);
  int32_t count = 0;
  if (control.EnumPmIndex(ids.data(), 64, &count) != 0) count = 0;
  uint32_t n = 0;
  uint32_t size = 0;
  if (control.EnumParamIDInfo(nullptr, &n, &size) == 0x02603100 && size < (1u << 24)) {
    std::vector<uint8_t> block(size);
    if (control.EnumParamIDInfo(block.data(), &n, &size) == 0) read_records(block, n, false);
  }
  std::vector<std::vector<CONVERTTABLE_INFO>> tables;
  control.EnumConvInfo(&tables);
  int32_t public_ids[32];
  int32_t public_count = 0;
  control.EnumPublicPmInfoID(public_ids, 32, &public_count);
  for (int32_t i = 0; i < count && i < 64; ++i) {
    const int32_t pm = ids[static_cast<size_t>(i)];
    int32_t records = 0;
    int32_t bytes = 0;
    if (control.EnumPmInfoValue(pm, nullptr, &records, &bytes) == 0x02603100 && bytes < (1 << 24)) {
      std::vector<uint8_t> block(static_cast<size_t>(bytes));
      auto* info = reinterpret_cast<PRINTMODE_INFO*>(block.data());
      if (control.EnumPmInfoValue(pm, info, &records, &bytes) == 0) {
        volatile uint32_t sink = 0;
        for (int32_t r = 0; r < records; ++r) {
          for (int32_t k = 0; k < info[r].value_num; ++k) sink = sink + static_cast<uint32_t>(info[r].values[k]);
        }
      }
    }
    int32_t intents[64];
    int32_t intent_count = 0;
    control.GetSupportIntent(pm, intents, 64, &intent_count);
    int32_t value[64];
    int32_t value_count = 0;
    control.GetPublicPmInfoValue(pm, 770, value, 64, &value_count);
    uint32_t custom = 0;
    uint32_t custom_size = 0;
    if (control.EnumCustomParamIDInfo(pm, nullptr, &custom, &custom_size) == 0x02603100 &&
        custom_size < (1u << 24)) {
      std::vector<uint8_t> block(custom_size);
      if (control.EnumCustomParamIDInfo(pm, block.data(), &custom, &custom_size) == 0) {
        read_records(block, custom, true);
      }
    }
  }
}

TEST(PrintModeIndexRobustness, MutatedIndexesThroughTheControl) {
  const std::vector<uint8_t> main =
      encode_tdff_document(build_print_mode_index(synthetic_print_mode_index(Series::ru54)), 0);
  const std::vector<uint8_t> added =
      encode_tdff_document(build_print_mode_index(synthetic_added_media_index(Series::ru54)), 0x1111);
  std::mt19937 random(402200);
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> m = main;
    std::vector<uint8_t> a = added;
    if (round % 2 == 0) {
      mutate(m, random);
    } else {
      mutate(a, random);
    }
    CPrintModeControl control;
    control.LoadPmIndex(m.data(), static_cast<uint32_t>(m.size()), a.data(), static_cast<uint32_t>(a.size()));
    query_everything(control);
  }
}

TEST(PrintModeIndexRobustness, TruncatedIndexes) {
  const std::vector<uint8_t> main =
      encode_tdff_document(build_print_mode_index(synthetic_print_mode_index(Series::za51)), 0);
  for (size_t length = 1; length < main.size(); length += 13) {
    CPrintModeControl control;
    control.LoadPmIndex(main.data(), static_cast<uint32_t>(length), nullptr, 0);
    query_everything(control);
  }
}

}  // namespace
