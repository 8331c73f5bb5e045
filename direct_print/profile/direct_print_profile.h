#pragma once

// A loaded printer profile: one supported printer model with the dialect of
// its controller board. Built only by the loader and never changed
// afterwards; users share it as std::shared_ptr<const DirectPrintProfile>,
// and a changed copy (a working copy with a selected wire dialect, a bound
// configuration-read route) is a new object.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "direct_print/config/config_store_specs.h"
#include "direct_print/protocol/protocol_spec.h"

namespace dtf::direct_print {

// How a fingerprint field's live value is read and compared.
enum class ProfileValueKind : std::int32_t {
  integer = 0,
  number = 1,
  string = 2,
  // A non-empty array whose bytes all equal the expected value.
  array_byte_fill = 3,
};

enum class FingerprintStringMatch : std::int32_t {
  exact = 0,
  starts_with = 1,
};

// A field of the live configuration and the value it must have before the
// profile may transmit.
struct FingerprintRequirement {
  std::string name;
  std::uint16_t record_id = 0;
  // 128 and above: an array type.
  std::uint8_t wire_type = 0;
  std::optional<std::uint32_t> count;
  ProfileValueKind kind = ProfileValueKind::integer;
  // The alternative follows `kind`: integer and array_byte_fill hold the
  // integer, number the double, string the text.
  std::variant<std::int64_t, double, std::string> equals;
  FingerprintStringMatch string_match = FingerprintStringMatch::exact;
};

// What a ready file (the raw board print file sent pass by pass) must look
// like for this printer.
struct ReadyFileSpec {
  std::string reader;
  std::uint32_t header_bytes = 0;
  // First header words of other layouts, each the four signature bytes as
  // they lie in the file read as a little-endian 32-bit value.
  std::vector<std::uint32_t> recognized_nondefault_dwords;
  std::uint32_t required_x_dpi = 0;
  std::uint32_t required_y_dpi = 0;
  std::uint32_t required_bit_depth = 0;
  std::uint32_t required_pass_mode = 0;
  std::uint32_t default_slots = 0;
  std::uint32_t minimum_slots = 0;
  std::uint32_t maximum_slots = 0;
  // The name of each default slot, in slot order; names may repeat.
  std::vector<std::string> slot_order;
  std::uint64_t max_file_bytes = 0;
};

struct DirectPrintProfile {
  std::uint32_t schema_version = 0;
  std::string profile_id;
  std::string display_name;

  // support: false makes the profile evidence-only.
  bool transmission_enabled = false;
  std::string evidence_contract;
  std::string evidence_commit;
  std::string scope;

  // endpoint_suggestion: the printer offered when the operator sets none.
  std::string host;
  std::uint16_t port = 0;

  // process_interlock: competing controller programs that block direct
  // print while they run, as written.
  std::vector<std::string> image_names;

  // fingerprint: the reader of the configuration reply and the fields the
  // connected printer must show.
  std::string parser;
  std::vector<FingerprintRequirement> required_xpv_fields;

  ReadyFileSpec ready_file;
  ProtocolSpec protocol;

  std::optional<DirectPrintCompactConfigStoreSpec> compact_config_store;
  std::optional<DirectPrint582FactoryPackStoreSpec> factory_pack_store;

  // The file the profile was loaded from, exactly as the loader was given
  // it: data files of the profile are resolved against its folder.
  std::filesystem::path source_path;
  // Lowercase hexadecimal SHA-256 of the file's bytes as read.
  std::string document_sha256;
};

}  // namespace dtf::direct_print
