#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "direct_print/config/xpv_field_binding.h"

namespace dtf::direct_print {

// How a record's value is written on the wire; the codes are stored as
// 32-bit values.
enum class RecordValueType : std::int32_t {
  int32 = 0,
  float64 = 1,
  byte = 2,
  string64 = 3,
  fixed_string = 4,
  float32_array = 5,
  bytes = 6,
};

// One scalar a template carries itself: an integer, a floating value or a
// text, in this order of alternatives.
using RecordTemplateValue = std::variant<std::int64_t, double, std::string>;

// One typed record of an inner wire message, as the profile declares it.
// "constant" templates carry their value; any other source names a value
// the job builder supplies when the message is built.
struct RecordTemplate {
  std::uint16_t vid = 0;
  RecordValueType type = RecordValueType::int32;
  // Wire length of a fixed_string record, 1..4096; 0 for the other types.
  std::uint32_t length = 0;
  std::string source;
  std::optional<RecordTemplateValue> value;
  std::map<std::string, double> value_map;
  std::vector<std::uint8_t> value_hex;
};

// As what a bound board-configuration value is read.
enum class RecordSourceBindingKind : std::int32_t {
  integer = 0,
  number = 1,
  string = 2,
  float32_array = 3,
  uint8_array = 4,
};

// A dynamic record source whose value comes from a field of the board's
// configuration.
struct DirectPrintRecordSourceBindingSpec {
  std::string source;
  RecordSourceBindingKind kind = RecordSourceBindingKind::integer;
  XpvFieldBindingSpec field;
};

}  // namespace dtf::direct_print
