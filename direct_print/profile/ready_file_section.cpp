#include <algorithm>

#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print::profile_detail {

ReadyFileSpec ready_file_spec(const Json& root) {
  const std::string path = "profile.ready_file";
  const Json& section = require_object(root, "ready_file", "profile");
  exact_keys(section,
             {"reader", "header_bytes", "recognized_nondefault_dwords_hex", "required_x_dpi", "required_y_dpi",
              "required_bit_depth", "required_pass_mode", "default_slots", "minimum_slots", "maximum_slots",
              "slot_order", "max_file_bytes"},
             {}, path);
  const auto u32 = [&](const char* key, std::int64_t minimum, std::uint64_t maximum) {
    return integer_value<std::uint32_t>(section.at(key), member_path(path, key), minimum, maximum);
  };

  ReadyFileSpec spec;
  spec.reader = string_value(section.at("reader"), member_path(path, "reader"), false);
  spec.header_bytes = u32("header_bytes", 1, 4096);

  const std::string dwords_path = member_path(path, "recognized_nondefault_dwords_hex");
  const Json& dwords = section.at("recognized_nondefault_dwords_hex");
  if (!dwords.is_array()) invalid(dwords_path, "expected array");
  for (std::size_t i = 0; i < dwords.size(); ++i) {
    const auto bytes = hex_byte_array<4>(dwords[i], element_path(dwords_path, i));
    // The signature bytes lie in the file in the order the text writes
    // them; the header's first word is read little-endian.
    const std::uint32_t word = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                               (static_cast<std::uint32_t>(bytes[2]) << 16) |
                               (static_cast<std::uint32_t>(bytes[3]) << 24);
    if (std::find(spec.recognized_nondefault_dwords.begin(), spec.recognized_nondefault_dwords.end(), word) !=
        spec.recognized_nondefault_dwords.end()) {
      invalid(dwords_path, "duplicate signature");
    }
    spec.recognized_nondefault_dwords.push_back(word);
  }

  spec.required_x_dpi = u32("required_x_dpi", 1, 1000000);
  spec.required_y_dpi = u32("required_y_dpi", 1, 1000000);
  spec.required_bit_depth = u32("required_bit_depth", 1, 16);
  spec.required_pass_mode = u32("required_pass_mode", 1, 1000000);
  spec.default_slots = u32("default_slots", 1, 64);
  spec.minimum_slots = u32("minimum_slots", 1, 64);
  spec.maximum_slots = u32("maximum_slots", spec.minimum_slots, 64);
  if (spec.default_slots < spec.minimum_slots || spec.default_slots > spec.maximum_slots) {
    invalid(member_path(path, "default_slots"), "must be within the profile slot-count range");
  }

  const std::string slots_path = member_path(path, "slot_order");
  const Json& slots = section.at("slot_order");
  if (!slots.is_array() || slots.size() != spec.default_slots) invalid(slots_path, "length must equal default_slots");
  for (std::size_t i = 0; i < slots.size(); ++i) {
    spec.slot_order.push_back(string_value(slots[i], element_path(slots_path, i), false));
  }

  spec.max_file_bytes = integer_value<std::uint64_t>(section.at("max_file_bytes"), member_path(path, "max_file_bytes"),
                                                     1, kAnyMaximum);
  return spec;
}

}  // namespace dtf::direct_print::profile_detail
