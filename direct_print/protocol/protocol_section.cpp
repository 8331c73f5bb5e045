#include <algorithm>

#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print {

const char* outer_header_checksum_variant_name(OuterHeaderChecksumVariant variant) {
  switch (variant) {
    case OuterHeaderChecksumVariant::byte_sum_first_16_v1:
      return "byte-sum-first-16-v1";
    case OuterHeaderChecksumVariant::legacy_overlapping_word_sum_v1:
      return "legacy-overlapping-word-sum-v1";
  }
  return "";
}

namespace profile_detail {

namespace {

const std::string kProtocolPath = "profile.protocol";

template <typename T>
bool contains(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

void read_checksum_variants(const Json& value, const std::string& path, ProtocolSpec& spec) {
  if (!value.is_array() || value.empty()) invalid(path, "expected a non-empty array");
  for (std::size_t i = 0; i < value.size(); ++i) {
    const std::string element = element_path(path, i);
    const std::string text = string_value(value[i], element, false);
    OuterHeaderChecksumVariant variant{};
    if (text == outer_header_checksum_variant_name(OuterHeaderChecksumVariant::byte_sum_first_16_v1)) {
      variant = OuterHeaderChecksumVariant::byte_sum_first_16_v1;
    } else if (text == outer_header_checksum_variant_name(OuterHeaderChecksumVariant::legacy_overlapping_word_sum_v1)) {
      variant = OuterHeaderChecksumVariant::legacy_overlapping_word_sum_v1;
    } else {
      invalid(element, "unsupported outer-header checksum variant");
    }
    if (contains(spec.outer_header_checksum_variants, variant)) invalid(path, "contains a duplicate variant");
    spec.outer_header_checksum_variants.push_back(variant);
  }
}

void read_physical_print_progress(const Json& protocol, ProtocolSpec& spec) {
  const std::string path = member_path(kProtocolPath, "physical_print_progress");
  const Json& value = require_object(protocol, "physical_print_progress", kProtocolPath);
  exact_keys(value, {"decoder", "field_id", "key_value_type", "value_type", "minimum_percent", "maximum_percent"}, {},
             path);
  auto& progress = spec.physical_print_progress;
  const std::string decoder_path = member_path(path, "decoder");
  progress.decoder = string_value(value.at("decoder"), decoder_path, false);
  if (progress.decoder != "printexp-status-pairs-v1") invalid(decoder_path, "unsupported physical progress decoder");
  progress.field_id = integer_value<std::uint16_t>(value.at("field_id"), member_path(path, "field_id"), 0, 65535);
  progress.key_value_type =
      integer_value<std::uint16_t>(value.at("key_value_type"), member_path(path, "key_value_type"), 1, 4);
  progress.value_type = integer_value<std::uint16_t>(value.at("value_type"), member_path(path, "value_type"), 1, 4);
  progress.minimum_percent = number_value(value.at("minimum_percent"), member_path(path, "minimum_percent"));
  progress.maximum_percent = number_value(value.at("maximum_percent"), member_path(path, "maximum_percent"));
  if (progress.minimum_percent < 0.0 || progress.maximum_percent > 100.0 ||
      !(progress.minimum_percent < progress.maximum_percent)) {
    invalid(path, "percent bounds must be ordered within 0..100");
  }
}

void read_raster_ack_recovery(const Json& protocol, ProtocolSpec& spec) {
  const std::string path = member_path(kProtocolPath, "raster_ack_recovery");
  const Json& value = require_object(protocol, "raster_ack_recovery", kProtocolPath);
  exact_keys(value,
             {"algorithm", "maximum_attempts", "disconnect_wait_ms", "connect_timeout_ms",
              "reconnect_acquire_timeout_ms", "settle_ms", "type6_replay_delay_ms"},
             {}, path);
  DirectPrintRasterAckRecoverySpec recovery;
  const std::string algorithm_path = member_path(path, "algorithm");
  recovery.algorithm = string_value(value.at("algorithm"), algorithm_path, false);
  if (recovery.algorithm != "printexp-same-sequence-raster-reconnect-v1") {
    invalid(algorithm_path, "unsupported recovery algorithm");
  }
  const auto ms = [&](const char* key, std::int64_t minimum, std::uint64_t maximum) {
    return integer_value<std::uint32_t>(value.at(key), member_path(path, key), minimum, maximum);
  };
  recovery.maximum_attempts = ms("maximum_attempts", 0, 1000);
  recovery.reconnect_acquire_timeout_ms = ms("reconnect_acquire_timeout_ms", 1, 300000);
  recovery.disconnect_wait_ms = ms("disconnect_wait_ms", 1, 60000);
  recovery.connect_timeout_ms = ms("connect_timeout_ms", 1, 60000);
  recovery.settle_ms = ms("settle_ms", 0, 60000);
  recovery.type6_replay_delay_ms = ms("type6_replay_delay_ms", 0, 1000);
  spec.raster_ack_recovery = std::move(recovery);
}

}  // namespace

void read_protocol_framing(const Json& protocol, ProtocolSpec& spec) {
  const auto path = [](const char* key) { return member_path(kProtocolPath, key); };
  spec.outer_magic = hex_byte_array<4>(protocol.at("outer_magic_hex"), path("outer_magic_hex"));
  spec.hspp_magic = hex_byte_array<4>(protocol.at("hspp_magic_hex"), path("hspp_magic_hex"));
  read_checksum_variants(protocol.at("outer_header_checksum_variants"), path("outer_header_checksum_variants"), spec);

  const std::string prefixes_path = path("inner_message_prefixes");
  const Json& prefixes = protocol.at("inner_message_prefixes");
  if (!prefixes.is_array() || prefixes.empty()) invalid(prefixes_path, "expected a non-empty byte array");
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    const auto byte = integer_value<std::uint8_t>(prefixes[i], element_path(prefixes_path, i), 0, 255);
    if (contains(spec.inner_message_prefixes, byte)) invalid(prefixes_path, "contains a duplicate byte");
    spec.inner_message_prefixes.push_back(byte);
  }

  spec.max_payload_bytes =
      integer_value<std::uint32_t>(protocol.at("max_payload_bytes"), path("max_payload_bytes"), 1, 4294967295u);
  spec.receive_chunk_bytes = integer_value<std::uint32_t>(protocol.at("receive_chunk_bytes"),
                                                          path("receive_chunk_bytes"), 1, spec.max_payload_bytes);

  const std::string vids_path = path("full_status_vids");
  const Json& vids = protocol.at("full_status_vids");
  if (!vids.is_array() || vids.empty()) invalid(vids_path, "expected non-empty array");
  for (std::size_t i = 0; i < vids.size(); ++i) {
    const auto vid = integer_value<std::uint16_t>(vids[i], element_path(vids_path, i), 0, 65535);
    if (contains(spec.full_status_vids, vid)) invalid(vids_path, "duplicate VID");
    spec.full_status_vids.push_back(vid);
  }

  const std::string watchdogs_path = path("watchdogs_ms");
  const Json& watchdogs = require_object(protocol, "watchdogs_ms", kProtocolPath);
  if (watchdogs.empty()) invalid(watchdogs_path, "must not be empty");
  for (const auto& [name, ms] : watchdogs.items()) {
    spec.watchdogs_ms[name] = integer_value<std::uint32_t>(ms, member_path(watchdogs_path, name), 1, 3600000);
  }

  spec.status_triplet = tuple_value(protocol.at("status_triplet"), path("status_triplet"));
  read_physical_print_progress(protocol, spec);
  if (has_key(protocol, "raster_ack_recovery")) read_raster_ack_recovery(protocol, spec);
}

void read_protocol_section(const Json& root, const std::filesystem::path& profile_path, DirectPrintProfile& profile) {
  const Json& protocol = require_object(root, "protocol", "profile");
  exact_keys(protocol,
             {"outer_magic_hex", "outer_header_checksum_variants", "hspp_magic_hex", "inner_message_prefixes",
              "max_payload_bytes", "receive_chunk_bytes", "full_status_vids", "watchdogs_ms", "status_triplet",
              "physical_print_progress", "status_predicates", "panel_actions", "commands", "board_software_version",
              "startup", "job_start_preamble", "job_terminal_reply_tuple",
              "cancel_terminal_reply_supersedes_outer_acceptance"},
             {"config_write", "diagnostics", "disconnect_command", "raster_ack_recovery", "protective_alarms"},
             kProtocolPath);
  ProtocolSpec& spec = profile.protocol;
  read_protocol_framing(protocol, spec);
  read_protocol_status_sections(protocol, profile_path, spec);
  read_protocol_commands(protocol, spec);
  read_startup_section(protocol, profile, spec);
  read_job_start_section(protocol, spec);
}

}  // namespace profile_detail

}  // namespace dtf::direct_print
