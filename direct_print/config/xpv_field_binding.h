#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dtf::direct_print {

// XPV wire type: bit 7 marks an array, the low seven bits name the element
// (1 u8, 2 i16, 3 u32, 4 i32, 7 f32, 8 f64; 0, 5 and 6 one-byte codes).
inline constexpr std::uint8_t kXpvArrayBit = 0x80;

inline bool xpv_wire_type_is_array(std::uint8_t wire_type) { return (wire_type & kXpvArrayBit) != 0; }

// A further complete envelope under which a field is stored, matched as a
// whole.
struct XpvFieldBindingVariantSpec {
  std::string name;
  std::uint16_t record_id = 0;
  std::uint8_t wire_type = 0;
};

// Where a value lives in the board's configuration and the exact envelope
// the field must have: a stored field is a candidate when its name is
// `name` or an alternative name, its record id is `record_id` and its wire
// type is `wire_type` or an alternative one, or when it equals one of the
// variants; a candidate must then fit the count rules.
struct XpvFieldBindingSpec {
  std::string name;
  // Empty or exactly four bytes that follow `name` inside the stored name.
  std::vector<std::uint8_t> name_trailer;
  std::vector<std::string> alternative_names;
  std::uint16_t record_id = 0;
  std::uint8_t wire_type = 0;
  // On the same side of scalar/array as `wire_type`.
  std::vector<std::uint8_t> alternative_wire_types;
  std::vector<XpvFieldBindingVariantSpec> variants;
  std::optional<std::uint32_t> count;
  std::optional<std::uint32_t> minimum_count;
  std::optional<std::uint32_t> maximum_count;
  // What a reader that accepts an absent field uses in its place (for an
  // array, `omitted_count` elements of it).
  std::optional<double> omitted_default;
  std::optional<std::uint32_t> omitted_count;
  // Replaces a scalar integer that reads zero or less, 1..2147483647.
  std::optional<std::int64_t> nonpositive_integer_fallback;
};

}  // namespace dtf::direct_print
