#pragma once

// Checked-in stores of board configuration data that a profile names for
// boards whose host program is PrintExp 5.8.2. The profile loader verifies
// the store files' digests; their contents are read by the board
// configuration code.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dtf::direct_print {

// A configuration field that identifies a structural family.
struct DirectPrintCompactConfigIdentityFieldSpec {
  std::uint16_t record_id = 0;
  std::uint16_t slot = 0;
  std::uint8_t wire_type = 0;

  friend bool operator==(const DirectPrintCompactConfigIdentityFieldSpec&,
                         const DirectPrintCompactConfigIdentityFieldSpec&) = default;
};

// How the board's compact configuration is read at start-up and the
// manifest of known structural families it is hydrated against.
struct DirectPrintCompactConfigStoreSpec {
  std::string algorithm;
  // A start-up configuration-read route of the protocol.
  std::string route_id;
  std::int32_t startup_request_selector_mask = 0;
  std::vector<std::int32_t> isolated_printexp_request_record_values;
  std::uint8_t response_package_kind = 0;
  // The manifest, relative to the profile's folder, in lexically normal form.
  std::string relative_path;
  std::string sha256;
  std::vector<DirectPrintCompactConfigIdentityFieldSpec> identity_fields;
};

// The fixed CardInit request, the constraints on its reply and the catalog
// of factory packs.
struct DirectPrint582FactoryPackStoreSpec {
  std::string algorithm;
  std::string route_id;
  std::int32_t startup_request_selector_mask = 0;
  std::vector<std::int32_t> isolated_printexp_request_record_values;
  // One per reply scalar 0..4; absent: any value.
  std::array<std::optional<std::int64_t>, 5> response_scalar_header_values{};
  std::uint8_t response_package_kind = 0;
  std::uint32_t card_init_factory_id_offset = 0;
  std::string relative_path;
  std::string sha256;
};

}  // namespace dtf::direct_print
