#include <set>
#include <tuple>

#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print::profile_detail {

namespace {

void read_alternative_names(const Json& value, const std::string& path, XpvFieldBindingSpec& spec) {
  if (!value.is_array() || value.empty()) invalid(path, "must be a non-empty array");
  std::set<std::string> used{spec.name};
  for (std::size_t i = 0; i < value.size(); ++i) {
    std::string name = string_value(value[i], element_path(path, i), false);
    if (!used.insert(name).second) invalid(path, "contains the primary or a duplicate name");
    spec.alternative_names.push_back(std::move(name));
  }
}

void read_alternative_wire_types(const Json& value, const std::string& path, XpvFieldBindingSpec& spec) {
  if (!value.is_array() || value.empty()) invalid(path, "must be a non-empty array");
  std::set<std::uint8_t> used{spec.wire_type};
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto wire_type = integer_value<std::uint8_t>(value[i], element_path(path, i), 0, 255);
    if (!used.insert(wire_type).second) invalid(path, "contains the primary or a duplicate wire type");
    if (xpv_wire_type_is_array(wire_type) != xpv_wire_type_is_array(spec.wire_type)) {
      invalid(path, "must preserve scalar/array cardinality");
    }
    spec.alternative_wire_types.push_back(wire_type);
  }
}

void read_variants(const Json& value, const std::string& path, XpvFieldBindingSpec& spec) {
  if (!value.is_array() || value.empty()) invalid(path, "must be a non-empty array");
  // Alternative names and wire types do not enter: a variant is matched as
  // a whole.
  std::set<std::tuple<std::string, std::uint16_t, std::uint8_t>> used{{spec.name, spec.record_id, spec.wire_type}};
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::string variant_path = element_path(path, i);
    const Json& element = value[i];
    exact_keys(element, {"name", "record_id", "wire_type"}, {}, variant_path);
    XpvFieldBindingVariantSpec variant;
    variant.name = string_value(element.at("name"), member_path(variant_path, "name"), false);
    variant.record_id =
        integer_value<std::uint16_t>(element.at("record_id"), member_path(variant_path, "record_id"), 0, 65535);
    const std::string wire_type_path = member_path(variant_path, "wire_type");
    variant.wire_type = integer_value<std::uint8_t>(element.at("wire_type"), wire_type_path, 0, 255);
    if (xpv_wire_type_is_array(variant.wire_type) != xpv_wire_type_is_array(spec.wire_type)) {
      invalid(wire_type_path, "must preserve scalar/array cardinality");
    }
    if (!used.emplace(variant.name, variant.record_id, variant.wire_type).second) {
      invalid(variant_path, "duplicates another complete binding tuple");
    }
    spec.variants.push_back(std::move(variant));
  }
}

void check_envelope(const std::string& path, const XpvFieldBindingSpec& spec) {
  const bool array = xpv_wire_type_is_array(spec.wire_type);
  const bool any_count = spec.count || spec.minimum_count || spec.maximum_count;
  if (!array && any_count) invalid(path, "scalar XPV wire types forbid array count constraints");
  if (array) {
    const bool bounds = spec.minimum_count || spec.maximum_count;
    const bool exact_only = spec.count && !bounds;
    const bool bounds_only = !spec.count && bounds &&
                             !(spec.minimum_count && spec.maximum_count && *spec.minimum_count > *spec.maximum_count);
    if (!exact_only && !bounds_only) {
      invalid(path,
              "XPV array wire types require either one exact count or structural minimum/maximum count constraints");
    }
  }
  if (spec.omitted_count && !(array && spec.omitted_default)) {
    invalid(member_path(path, "omitted_count"), "requires an array XPV with omitted_default");
  }
  if (spec.nonpositive_integer_fallback) {
    const std::uint8_t element = spec.wire_type & static_cast<std::uint8_t>(~kXpvArrayBit);
    if (array || (element != 2 && element != 3 && element != 4)) {
      invalid(member_path(path, "nonpositive_integer_fallback"), "requires a scalar integer XPV wire type");
    }
  }
}

}  // namespace

XpvFieldBindingSpec xpv_field_binding_spec(const Json& value, const std::string& path) {
  exact_keys(value, {"name", "record_id", "wire_type"},
             {"alternative_names", "alternative_wire_types", "count", "minimum_count", "maximum_count", "variants",
              "omitted_default", "omitted_count", "nonpositive_integer_fallback", "name_trailer_hex"},
             path);
  XpvFieldBindingSpec spec;
  spec.name = string_value(value.at("name"), member_path(path, "name"), false);
  if (has_key(value, "name_trailer_hex")) {
    spec.name_trailer = hex_bytes(value.at("name_trailer_hex"), member_path(path, "name_trailer_hex"), 4);
  }
  if (has_key(value, "alternative_names")) {
    read_alternative_names(value.at("alternative_names"), member_path(path, "alternative_names"), spec);
  }
  spec.record_id = integer_value<std::uint16_t>(value.at("record_id"), member_path(path, "record_id"), 0, 65535);
  spec.wire_type = integer_value<std::uint8_t>(value.at("wire_type"), member_path(path, "wire_type"), 0, 255);
  if (has_key(value, "alternative_wire_types")) {
    read_alternative_wire_types(value.at("alternative_wire_types"), member_path(path, "alternative_wire_types"), spec);
  }
  if (has_key(value, "variants")) read_variants(value.at("variants"), member_path(path, "variants"), spec);
  const auto count = [&](const char* key) -> std::optional<std::uint32_t> {
    if (!has_key(value, key)) return std::nullopt;
    return integer_value<std::uint32_t>(value.at(key), member_path(path, key), 1, 4294967295u);
  };
  spec.count = count("count");
  spec.minimum_count = count("minimum_count");
  spec.maximum_count = count("maximum_count");
  if (has_key(value, "omitted_default")) {
    spec.omitted_default = number_value(value.at("omitted_default"), member_path(path, "omitted_default"));
  }
  spec.omitted_count = count("omitted_count");
  if (has_key(value, "nonpositive_integer_fallback")) {
    spec.nonpositive_integer_fallback = integer_value<std::int64_t>(
        value.at("nonpositive_integer_fallback"), member_path(path, "nonpositive_integer_fallback"), 1, 2147483647u);
  }
  check_envelope(path, spec);
  return spec;
}

}  // namespace dtf::direct_print::profile_detail
