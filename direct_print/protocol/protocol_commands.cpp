#include <set>

#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print::profile_detail {

namespace {

const std::string kProtocolPath = "profile.protocol";

bool has_reply_tuple(const ProtocolSpec& spec, const std::string& command) {
  const auto it = spec.commands.find(command);
  return it != spec.commands.end() && it->second.reply_tuple.has_value();
}

CommandSpec command_spec(const Json& value, const std::string& path) {
  exact_keys(value, {"tuple"}, {"suffix_hex", "reply_tuple", "repeat_ms", "records", "outer_acceptance"}, path);
  CommandSpec command;
  command.tuple = tuple_value(value.at("tuple"), member_path(path, "tuple"));
  if (has_key(value, "suffix_hex")) command.suffix = hex_bytes(value.at("suffix_hex"), member_path(path, "suffix_hex"));
  if (has_key(value, "reply_tuple")) command.reply_tuple = tuple_value(value.at("reply_tuple"), member_path(path, "reply_tuple"));
  if (has_key(value, "repeat_ms")) {
    command.repeat_ms = integer_value<std::uint32_t>(value.at("repeat_ms"), member_path(path, "repeat_ms"), 1, 60000);
  }
  if (has_key(value, "outer_acceptance")) {
    const std::string acceptance_path = member_path(path, "outer_acceptance");
    const std::string text = string_value(value.at("outer_acceptance"), acceptance_path, false);
    if (text == "required") {
      command.outer_acceptance = true;
    } else if (text == "send-only") {
      command.outer_acceptance = false;
    } else {
      invalid(acceptance_path, "expected 'required' or 'send-only'");
    }
  }
  if (has_key(value, "records")) command.records = records(value.at("records"), member_path(path, "records"));
  if (!command.suffix.empty() && !command.records.empty()) invalid(path, "command cannot have both suffix_hex and records");
  if (!command.outer_acceptance && command.reply_tuple) {
    invalid(path, "send-only command cannot declare a semantic reply tuple");
  }
  return command;
}

void read_commands(const Json& protocol, ProtocolSpec& spec) {
  const std::string path = member_path(kProtocolPath, "commands");
  const Json& commands = require_object(protocol, "commands", kProtocolPath);
  if (commands.empty()) invalid(path, "must not be empty");
  for (const auto& [name, value] : commands.items()) spec.commands[name] = command_spec(value, member_path(path, name));
}

void read_board_software_version(const Json& protocol, ProtocolSpec& spec) {
  const std::string path = member_path(kProtocolPath, "board_software_version");
  const Json& value = require_object(protocol, "board_software_version", kProtocolPath);
  exact_keys(value, {"decoder", "command", "record_id", "wire_type", "count"}, {}, path);
  auto& version = spec.board_software_version;
  const std::string decoder_path = member_path(path, "decoder");
  version.decoder = string_value(value.at("decoder"), decoder_path, false);
  if (version.decoder != "printexp-board-info-u16x4-u32le-v1") {
    invalid(decoder_path, "unsupported board software-version decoder");
  }
  const std::string command_path = member_path(path, "command");
  version.command = string_value(value.at("command"), command_path, false);
  version.record_id = integer_value<std::uint16_t>(value.at("record_id"), member_path(path, "record_id"), 0, 65535);
  version.wire_type = integer_value<std::uint16_t>(value.at("wire_type"), member_path(path, "wire_type"), 1, 8);
  // Four 16-bit components and one 32-bit value.
  version.count = integer_value<std::uint32_t>(value.at("count"), member_path(path, "count"), 12, 4294967295u);
  if (!has_reply_tuple(spec, version.command)) {
    invalid(command_path, "must reference a command with an exact semantic reply");
  }
}

DirectPrintProtectiveAlarmSpec protective_alarm(const Json& value, const std::string& path, const ProtocolSpec& spec) {
  exact_keys(value,
             {"summary", "diagnostic_code", "active_statuses", "released_status", "reset_command",
              "reset_require_nonzero_result", "reply_watchdog", "status_watchdog"},
             {"reset_result_record_vid", "reset_result_value_type"}, path);
  DirectPrintProtectiveAlarmSpec alarm;
  const auto text = [&](const char* key) { return string_value(value.at(key), member_path(path, key), false); };
  alarm.summary = text("summary");
  const std::string code_path = member_path(path, "diagnostic_code");
  alarm.diagnostic_code = integer_value<std::uint32_t>(value.at("diagnostic_code"), code_path, 1, 4294967295u);
  alarm.released_status = text("released_status");
  alarm.reset_command = text("reset_command");
  alarm.reply_watchdog = text("reply_watchdog");
  alarm.status_watchdog = text("status_watchdog");

  const std::string statuses_path = member_path(path, "active_statuses");
  const Json& statuses = value.at("active_statuses");
  if (!statuses.is_array() || statuses.empty()) invalid(statuses_path, "expected a non-empty array");
  std::set<std::string> seen;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    std::string name = string_value(statuses[i], element_path(statuses_path, i), false);
    if (!seen.insert(name).second) invalid(statuses_path, "contains a duplicate status predicate");
    if (!spec.status_predicates.contains(name)) invalid(statuses_path, "references an unknown status predicate");
    alarm.active_statuses.push_back(std::move(name));
  }
  if (!spec.status_predicates.contains(alarm.released_status)) {
    invalid(member_path(path, "released_status"), "references an unknown status predicate");
  }
  if (!spec.watchdogs_ms.contains(alarm.reply_watchdog) || !spec.watchdogs_ms.contains(alarm.status_watchdog)) {
    invalid(path, "references an unknown watchdog");
  }
  if (!spec.diagnostics || !spec.diagnostics->catalog_entries.contains(alarm.diagnostic_code)) {
    invalid(code_path, "references an unknown printer diagnostic code");
  }
  if (!has_reply_tuple(spec, alarm.reset_command)) {
    invalid(member_path(path, "reset_command"), "must reference a command with an exact semantic reply");
  }
  alarm.reset_require_nonzero_result =
      boolean_value(value.at("reset_require_nonzero_result"), member_path(path, "reset_require_nonzero_result"));
  const bool has_vid = has_key(value, "reset_result_record_vid");
  const bool has_type = has_key(value, "reset_result_value_type");
  if (has_vid != has_type) invalid(path, "reset result validation requires both record VID and value type");
  if (has_vid) {
    alarm.reset_result_record_vid = integer_value<std::uint16_t>(
        value.at("reset_result_record_vid"), member_path(path, "reset_result_record_vid"), 0, 65535);
    alarm.reset_result_value_type = integer_value<std::uint16_t>(
        value.at("reset_result_value_type"), member_path(path, "reset_result_value_type"), 1, 4);
  } else if (alarm.reset_require_nonzero_result) {
    invalid(member_path(path, "reset_require_nonzero_result"), "requires a declared reset result record");
  }
  return alarm;
}

void read_protective_alarms(const Json& protocol, ProtocolSpec& spec) {
  const std::string path = member_path(kProtocolPath, "protective_alarms");
  const Json& alarms = require_object(protocol, "protective_alarms", kProtocolPath);
  if (alarms.empty()) invalid(path, "must not be empty");
  for (const auto& [name, value] : alarms.items()) {
    spec.protective_alarms[name] = protective_alarm(value, member_path(path, name), spec);
  }
}

void read_disconnect_command(const Json& protocol, ProtocolSpec& spec) {
  const std::string path = member_path(kProtocolPath, "disconnect_command");
  std::string name = string_value(protocol.at("disconnect_command"), path, false);
  const auto it = spec.commands.find(name);
  if (it == spec.commands.end()) invalid(path, "references an unknown command");
  // The board acknowledges its exit command only by outer acceptance.
  if (it->second.reply_tuple) invalid(path, "PrintExp SoftExit has transport acceptance but no semantic reply");
  spec.disconnect_command = std::move(name);
}

std::array<std::uint16_t, 2> vid_pair(const Json& value, const std::string& path) {
  return fixed_integer_array<std::uint16_t, 2>(value, path, 0, 65535);
}

void read_config_write(const Json& protocol, ProtocolSpec& spec) {
  const std::string path = member_path(kProtocolPath, "config_write");
  const Json& value = require_object(protocol, "config_write", kProtocolPath);
  exact_keys(value,
             {"algorithm", "read_command", "write_command", "required_status", "reply_timeout_ms",
              "read_signature_vids", "read_blob_vid", "scalar_value_type", "blob_value_type", "write_zero_vids",
              "write_signature_vids", "write_blob_vid", "write_blob_header_bytes", "xtfx_root_algorithm",
              "header_patches", "ack"},
             {}, path);
  DirectPrintConfigWriteSpec write;
  const auto key_path = [&](const char* key) { return member_path(path, key); };
  const auto text = [&](const char* key) { return string_value(value.at(key), key_path(key), false); };
  const auto u16 = [&](const char* key, std::int64_t minimum, std::uint64_t maximum) {
    return integer_value<std::uint16_t>(value.at(key), key_path(key), minimum, maximum);
  };
  write.algorithm = text("algorithm");
  if (write.algorithm != "printexp-current-read-derived-xtfx-v1") {
    invalid(key_path("algorithm"), "unsupported Direct Print configuration serializer");
  }
  write.read_command = text("read_command");
  write.write_command = text("write_command");
  write.required_status = text("required_status");
  write.reply_timeout_ms =
      integer_value<std::uint32_t>(value.at("reply_timeout_ms"), key_path("reply_timeout_ms"), 1, 3600000);
  write.read_signature_vids = vid_pair(value.at("read_signature_vids"), key_path("read_signature_vids"));
  write.read_blob_vid = u16("read_blob_vid", 0, 65535);
  write.scalar_value_type = u16("scalar_value_type", 1, 4);
  write.blob_value_type = u16("blob_value_type", 5, 6);
  write.write_zero_vids = vid_pair(value.at("write_zero_vids"), key_path("write_zero_vids"));
  write.write_signature_vids = vid_pair(value.at("write_signature_vids"), key_path("write_signature_vids"));
  write.write_blob_vid = u16("write_blob_vid", 0, 65535);
  write.write_blob_header_bytes = integer_value<std::uint32_t>(
      value.at("write_blob_header_bytes"), key_path("write_blob_header_bytes"), 1, spec.max_payload_bytes);
  write.xtfx_root_algorithm = text("xtfx_root_algorithm");
  if (write.xtfx_root_algorithm != "printexp-qdatastream-firmware-tree-v1") {
    invalid(key_path("xtfx_root_algorithm"), "unsupported structural XTFX root parser");
  }

  const std::string patches_path = key_path("header_patches");
  const Json& patches = value.at("header_patches");
  if (!patches.is_array() || patches.empty()) invalid(patches_path, "expected a non-empty header patch array");
  std::set<std::uint32_t> offsets;
  for (std::size_t i = 0; i < patches.size(); ++i) {
    const std::string patch_path = element_path(patches_path, i);
    exact_keys(patches[i], {"offset", "value"}, {}, patch_path);
    DirectPrintConfigWriteHeaderPatch patch;
    const std::string offset_path = member_path(patch_path, "offset");
    patch.offset = integer_value<std::uint32_t>(patches[i].at("offset"), offset_path, 0,
                                                std::uint64_t{write.write_blob_header_bytes} - 1);
    patch.value = integer_value<std::uint8_t>(patches[i].at("value"), member_path(patch_path, "value"), 0, 255);
    if (!offsets.insert(patch.offset).second) invalid(offset_path, "duplicates a serializer header offset");
    write.header_patches.push_back(patch);
  }

  const std::string ack_path = key_path("ack");
  const Json& ack = require_object(value, "ack", path);
  exact_keys(ack, {"record_vid", "record_value_type", "record_value"}, {}, ack_path);
  write.ack.record_vid = integer_value<std::uint16_t>(ack.at("record_vid"), member_path(ack_path, "record_vid"), 0, 65535);
  write.ack.record_value_type =
      integer_value<std::uint16_t>(ack.at("record_value_type"), member_path(ack_path, "record_value_type"), 1, 4);
  write.ack.record_value = integer_value<std::int64_t>(ack.at("record_value"), member_path(ack_path, "record_value"),
                                                       kAnyMinimum, kAnyMaximum);

  if (!has_reply_tuple(spec, write.read_command)) {
    invalid(key_path("read_command"), "must reference a command with an exact reply tuple");
  }
  if (!has_reply_tuple(spec, write.write_command)) {
    invalid(key_path("write_command"), "must reference a command with an exact reply tuple");
  }
  if (!spec.status_predicates.contains(write.required_status)) {
    invalid(key_path("required_status"), "references an unknown status predicate");
  }
  const std::set<std::uint16_t> read_vids{write.read_signature_vids[0], write.read_signature_vids[1],
                                          write.read_blob_vid};
  const std::set<std::uint16_t> write_vids{write.write_zero_vids[0], write.write_zero_vids[1],
                                           write.write_signature_vids[0], write.write_signature_vids[1],
                                           write.write_blob_vid};
  if (read_vids.size() != 3 || write_vids.size() != 5) invalid(path, "read or write record VIDs are not unique");
  spec.config_write = std::move(write);
}

}  // namespace

void read_protocol_commands(const Json& protocol, ProtocolSpec& spec) {
  read_commands(protocol, spec);
  read_board_software_version(protocol, spec);
  if (has_key(protocol, "protective_alarms")) read_protective_alarms(protocol, spec);
  if (has_key(protocol, "disconnect_command")) read_disconnect_command(protocol, spec);
  if (has_key(protocol, "config_write")) read_config_write(protocol, spec);
}

}  // namespace dtf::direct_print::profile_detail
