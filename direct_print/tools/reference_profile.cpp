#include "direct_print/tools/reference_profile.h"

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "core/foundation/sha256.h"

namespace dtf::direct_print::reference {

namespace {

using Json = nlohmann::json;

// Digests are filled in by refresh_digests.
constexpr const char* kDocument = R"json({
  "schema_version": 2,
  "profile_id": "zuvra-reference-dtf-hoson",
  "display_name": "Zuvra reference DTF 60 (Hoson board)",
  "support": {
    "transmission_enabled": true,
    "evidence_contract": "zuvra-reference-evidence-v1",
    "evidence_commit": "reference-fixture",
    "scope": "Synthetic profile for tests and the board simulator; no real printer."
  },
  "endpoint_suggestion": {"host": "192.168.127.10", "port": 9100},
  "process_interlock": {"image_names": ["PrintExp.exe", "PrintExp_X64.exe"]},
  "fingerprint": {
    "metadata": {"origin": "reference fixture", "captured": false},
    "parser": "embedded-xpv-v1",
    "required_xpv_fields": [
      {"name": "MachineType", "record_id": 1, "wire_type": 4, "kind": "integer", "equals": 7},
      {"name": "HeadCount", "record_id": 2, "wire_type": 3, "kind": "integer", "equals": 2},
      {"name": "BoardName", "record_id": 3, "wire_type": 129, "count": 16, "kind": "string",
       "equals": "HSDTF", "string_match": "starts_with"},
      {"name": "NozzlePitchMm", "record_id": 4, "wire_type": 8, "kind": "number", "equals": 0.1411},
      {"name": "ReservedFill", "record_id": 5, "wire_type": 129, "count": 8, "kind": "array_byte_fill", "equals": 0}
    ]
  },
  "ready_file": {
    "reader": "hoson-board-prn-v1",
    "header_bytes": 64,
    "recognized_nondefault_dwords_hex": ["42594858", "54565232"],
    "required_x_dpi": 720,
    "required_y_dpi": 1200,
    "required_bit_depth": 2,
    "required_pass_mode": 4,
    "default_slots": 6,
    "minimum_slots": 4,
    "maximum_slots": 8,
    "slot_order": ["K", "C", "M", "Y", "W", "W"],
    "max_file_bytes": 17179869184
  },
  "protocol": {
    "outer_magic_hex": "5A565241",
    "outer_header_checksum_variants": ["byte-sum-first-16-v1", "legacy-overlapping-word-sum-v1"],
    "hspp_magic_hex": "48535050",
    "inner_message_prefixes": [2, 3],
    "max_payload_bytes": 1048576,
    "receive_chunk_bytes": 65536,
    "full_status_vids": [1, 2, 3, 4, 5, 6],
    "watchdogs_ms": {
      "alarm_reply": 2000,
      "alarm_status": 10000,
      "cancel": 30000,
      "drain": 60000,
      "initial_status": 4000,
      "open_retry": 8000,
      "outer_accept": 3000,
      "reply": 2000,
      "status_transition": 5000
    },
    "status_triplet": [6, 1, 1],
    "physical_print_progress": {
      "decoder": "printexp-status-pairs-v1",
      "field_id": 40,
      "key_value_type": 1,
      "value_type": 4,
      "minimum_percent": 0,
      "maximum_percent": 100
    },
    "raster_ack_recovery": {
      "algorithm": "printexp-same-sequence-raster-reconnect-v1",
      "maximum_attempts": 2,
      "reconnect_acquire_timeout_ms": 15000,
      "disconnect_wait_ms": 2000,
      "connect_timeout_ms": 5000,
      "settle_ms": 500,
      "type6_replay_delay_ms": 50
    },
    "diagnostics": {
      "decoder": "printexp-6-0-0-error-catalog-v1",
      "tuple": [5, 1, 1],
      "message_record_vid": 1,
      "level_record_vid": 2,
      "code_record_vid": 3,
      "parameter_record_vid": 4,
      "catalog_relative_path": "diagnostics/error_catalog.json",
      "catalog_sha256": "",
      "expected_entries": 5,
      "handling": [
        {"code": 1001, "action": "pause_active_print", "operator_message_key": "media_empty"},
        {"code": 2001, "action": "pause_active_print", "operator_message_key": "automatic_data_pause"}
      ]
    },
    "status_predicates": {
      "alarm_active": {"1": 9, "5": 1},
      "alarm_released": {"1": 0, "5": 0},
      "config_busy": {"1": 1, "2": 0},
      "config_ready": {"1": 0, "2": 1, "6": 0},
      "idle": {"1": 0},
      "print_started": {"1": 2},
      "printing": [{"1": 2}, {"1": 3}]
    },
    "panel_actions": {
      "pause_button": {"tuple": [4, 2, 1], "integer_records": {"10": 1}},
      "resume_button": {"tuple": [4, 2, 2], "integer_records": {"10": 2}, "bytes_record_vid": 11, "contains_hex": "5245"}
    },
    "commands": {
      "alarm_reset": {"tuple": [3, 4, 1], "reply_tuple": [8, 4, 1]},
      "board_info": {"tuple": [2, 1, 10], "reply_tuple": [7, 1, 10]},
      "config_read": {"tuple": [2, 3, 100], "reply_tuple": [7, 3, 100],
                      "suffix_hex": "0100000000000100010000000100000000000000"},
      "config_read_full": {"tuple": [2, 3, 101], "reply_tuple": [7, 3, 101],
                           "records": [{"vid": 1, "type": "int32", "source": "constant", "value": 0}]},
      "config_write": {"tuple": [2, 3, 102], "reply_tuple": [7, 3, 102]},
      "heartbeat": {"tuple": [1, 1, 2], "outer_acceptance": "send-only", "repeat_ms": 1000},
      "job_prepare": {
        "tuple": [3, 1, 1],
        "reply_tuple": [8, 1, 1],
        "records": [
          {"vid": 1, "type": "int32", "source": "constant", "value": 1},
          {"vid": 2, "type": "fixed_string", "length": 32, "source": "job_name"},
          {"vid": 3, "type": "float64", "source": "y_step_mm"},
          {"vid": 4, "type": "bytes", "source": "constant", "value_hex": "00FF10"},
          {"vid": 5, "type": "float32_array", "source": "constant", "value": {"left": 1.5, "right": -2}},
          {"vid": 6, "type": "string64", "source": "constant", "value": "ZUVRA"},
          {"vid": 7, "type": "byte", "source": "pass_direction"}
        ]
      },
      "job_settings": {"tuple": [3, 1, 2], "reply_tuple": [8, 1, 2]},
      "pause": {"tuple": [3, 2, 1], "reply_tuple": [8, 2, 1]},
      "resume": {"tuple": [3, 2, 2], "reply_tuple": [8, 2, 2]},
      "soft_exit": {"tuple": [2, 1, 2]},
      "soft_open": {"tuple": [2, 1, 1]},
      "status_request": {"tuple": [1, 1, 1], "reply_tuple": [6, 1, 1]}
    },
    "board_software_version": {
      "decoder": "printexp-board-info-u16x4-u32le-v1",
      "command": "board_info",
      "record_id": 20,
      "wire_type": 6,
      "count": 12
    },
    "protective_alarms": {
      "head_overheat": {
        "summary": "Print head over temperature",
        "diagnostic_code": 1002,
        "active_statuses": ["alarm_active"],
        "released_status": "alarm_released",
        "reset_command": "alarm_reset",
        "reset_require_nonzero_result": true,
        "reset_result_record_vid": 30,
        "reset_result_value_type": 1,
        "reply_watchdog": "alarm_reply",
        "status_watchdog": "alarm_status"
      }
    },
    "disconnect_command": "soft_exit",
    "config_write": {
      "algorithm": "printexp-current-read-derived-xtfx-v1",
      "read_command": "config_read_full",
      "write_command": "config_write",
      "required_status": "idle",
      "reply_timeout_ms": 10000,
      "read_signature_vids": [1, 2],
      "read_blob_vid": 3,
      "scalar_value_type": 1,
      "blob_value_type": 6,
      "write_zero_vids": [1, 2],
      "write_signature_vids": [3, 4],
      "write_blob_vid": 5,
      "write_blob_header_bytes": 64,
      "xtfx_root_algorithm": "printexp-qdatastream-firmware-tree-v1",
      "header_patches": [{"offset": 4, "value": 1}, {"offset": 5, "value": 0}],
      "ack": {"record_vid": 1, "record_value_type": 1, "record_value": 1}
    },
    "startup": {
      "probe": {
        "command": "board_info",
        "correlation": "probe",
        "initial_status_watchdog": "initial_status",
        "reply_watchdog": "reply"
      },
      "config_read_admission": [
        {
          "id": "compact_gate",
          "signal": "semantic_tuple_and_status_predicate",
          "read_command": "config_read",
          "semantic_tuple": [7, 3, 100],
          "status_predicate": "config_ready",
          "status_transition_gate": {
            "algorithm": "printexp-status-change-timer-v1",
            "status_vid": 6,
            "arm_on_transition": "changed",
            "settle_ms": 1000
          },
          "production_block_reason": "Only the compact configuration was read.",
          "production_block_stage": "before_job_start"
        },
        {"id": "busy", "signal": "status_predicate", "status_predicate": "config_busy",
         "read_command": "config_read_full"},
        {"id": "alarm", "signal": "protective_alarm", "read_command": "config_read_full",
         "production_block_reason": "A protective alarm is active."},
        {"id": "allowed", "signal": "allowed_status", "read_command": "config_read_full", "fallback_settle_ms": 2000}
      ],
      "variants": [
        {
          "id": "observed",
          "probe_result": "reply_observed",
          "steps": [
            {"command": "soft_open", "wait_reply": false, "opens_config_read_observation_window": true,
             "transient_busy_retry": {"diagnostic_codes": [1003], "watchdog": "open_retry", "interval_ms": 500}},
            {"command": "config_read_full", "wait_reply": true, "correlation": "config", "fingerprint_source": true},
            {"command": "job_settings", "wait_reply": true, "correlation": "ready"}
          ],
          "terminal_reply_correlation": "ready",
          "terminal_reply_tuple": [8, 1, 2]
        },
        {
          "id": "deferred",
          "probe_result": "reply_deferred",
          "steps": [
            {"command": "soft_open", "wait_reply": false, "opens_config_read_observation_window": true},
            {"command": "board_info", "wait_reply": true, "correlation": "info"},
            {"command": "config_read_full", "wait_reply": true, "correlation": "config", "fingerprint_source": true},
            {"command": "status_request", "wait_reply": true, "reuse_correlation": "info"}
          ],
          "terminal_reply_correlation": "config",
          "terminal_reply_tuple": [7, 3, 101]
        }
      ]
    },
    "job_start_preamble": ["job_prepare", "job_settings"],
    "job_terminal_reply_tuple": [8, 9, 1],
    "cancel_terminal_reply_supersedes_outer_acceptance": true
  },
  "compact_config_store": {
    "algorithm": "printexp-582-selector0-xpv-hydration-v4",
    "route_id": "compact_gate",
    "startup_request_selector_mask": 1,
    "isolated_printexp_request_record_values": [3, 0, 1, 2],
    "response_package_kind": 0,
    "relative_path": "stores/compact/manifest.json",
    "sha256": "",
    "identity_fields": [
      {"record_id": 1, "slot": 0, "wire_type": 4},
      {"record_id": 2, "slot": 0, "wire_type": 3}
    ]
  },
  "factory_pack_store": {
    "algorithm": "printexp-582-cardinit-factory-pack-v1",
    "route_id": "allowed",
    "startup_request_selector_mask": 1,
    "isolated_printexp_request_record_values": [3, 0, 1, 2],
    "response_scalar_header_values": [1, null, 27, null, null],
    "response_package_kind": 0,
    "card_init_factory_id_offset": 27,
    "relative_path": "stores/factory_packs/catalog.json",
    "sha256": ""
  },
  "job_start_records": [
    {"vid": 1, "type": "int32", "source": "constant", "value": 1},
    {"vid": 2, "type": "int32", "source": "pass_count"}
  ],
  "pass_info_records": [
    {"vid": 1, "type": "int32", "source": "pass_index"},
    {"vid": 2, "type": "float64", "source": "y_step_mm"}
  ],
  "pass_end_records": [
    {"vid": 1, "type": "int32", "source": "pass_index"}
  ],
  "record_source_bindings": [
    {"source": "board_head_count", "kind": "integer",
     "field": {"name": "HeadCount", "record_id": 2, "wire_type": 3}}
  ],
  "eclosion_engine": {
    "base_passes": 4,
    "strong_a_tables": {
      "format": "little-endian-int32-concat-v1",
      "relative_path": "tables/strong_a.bin",
      "sha256": "",
      "tables": [
        {"name": "strong_a_0", "int32_count": 64, "sha256": ""},
        {"name": "strong_a_1", "int32_count": 64, "sha256": ""}
      ]
    },
    "interhead_rank_table": {
      "format": "little-endian-int32-concat-v1",
      "relative_path": "tables/interhead_rank_128x128.bin",
      "sha256": "",
      "tables": [{"name": "ordered_rank_128x128", "int32_count": 16384, "sha256": ""}]
    }
  },
  "encoder": {},
  "live_print_geometry": {},
  "service_strip": {},
  "wire_protocol_dialects": [],
  "classification_matrix": {},
  "nozzle_check": {},
  "operations": {},
  "settings": {}
})json";

void append_le32(std::string& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

std::string diagnostic_catalog() {
  Json entries = Json::array();
  const auto entry = [&](int code, const char* source_code, const char* module, const char* type, const char* summary,
                         const char* reason, const char* solution) {
    entries.push_back({{"code", code},
                       {"source_code", source_code},
                       {"module", module},
                       {"type", type},
                       {"summary", summary},
                       {"reason", reason},
                       {"solution", solution}});
  };
  entry(1001, "E-MEDIA-01", "Error", "Media", "Media empty", "The film roll has run out.", "Load a new roll of film.");
  entry(1002, "E-HEAD-02", "Error", "Head", "Print head over temperature", "The head heater overshot.",
        "Let the head cool, then reset the alarm.");
  entry(1003, "E-BUSY-03", "Error", "Board", "Board busy", "The board is still starting.", "");
  entry(2001, "W-DATA-01", "Warning", "Data", "Automatic data pause", "", "Printing resumes when data arrives.");
  entry(3001, "I-INFO-01", "Info", "Board", "Board information", "", "");
  Json catalog = {{"schema_version", 1},
                  {"source", "zuvra reference error list"},
                  {"source_sha256", sha256_hex("zuvra reference error list")},
                  {"record_count", entries.size()},
                  {"entries", entries}};
  return catalog.dump(2) + "\n";
}

std::string compact_manifest() {
  const Json manifest = {{"schema_version", 1}, {"families", Json::array()}};
  return manifest.dump(2) + "\n";
}

std::string factory_pack_catalog() {
  const Json catalog = {{"schema_version", 1}, {"packs", Json::array()}};
  return catalog.dump(2) + "\n";
}

std::string strong_a_tables() {
  std::string bytes;
  for (int table = 0; table < 2; ++table) {
    for (int i = 0; i < 64; ++i) append_le32(bytes, (i * (table + 3)) % 97 - 40);
  }
  return bytes;
}

std::string interhead_ranks() {
  std::string bytes;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) append_le32(bytes, reference_interhead_rank(x, y));
  }
  return bytes;
}

// Fills the digests of a table asset declaration from its file.
void refresh_asset(Json& declaration, const std::map<std::string, std::string>& data_files) {
  const auto file = data_files.find(declaration.at("relative_path").get<std::string>());
  if (file == data_files.end()) return;
  const std::string& bytes = file->second;
  declaration["sha256"] = sha256_hex(bytes);
  std::size_t offset = 0;
  for (Json& table : declaration.at("tables")) {
    const std::size_t size = 4 * table.at("int32_count").get<std::size_t>();
    if (offset + size > bytes.size()) return;
    table["sha256"] = sha256_hex(std::string_view(bytes).substr(offset, size));
    offset += size;
  }
}

void refresh_file_digest(Json& object, const char* path_key, const char* sha_key,
                         const std::map<std::string, std::string>& data_files) {
  const auto file = data_files.find(object.at(path_key).get<std::string>());
  if (file != data_files.end()) object[sha_key] = sha256_hex(file->second);
}

}  // namespace

int reference_interhead_rank(int x, int y) { return (x * 37 + y * 101 + (x ^ y)) % 255; }

void refresh_digests(ProfileFiles& files) {
  Json& doc = files.document;
  refresh_file_digest(doc["protocol"]["diagnostics"], "catalog_relative_path", "catalog_sha256", files.data_files);
  refresh_file_digest(doc["compact_config_store"], "relative_path", "sha256", files.data_files);
  refresh_file_digest(doc["factory_pack_store"], "relative_path", "sha256", files.data_files);
  refresh_asset(doc["eclosion_engine"]["strong_a_tables"], files.data_files);
  refresh_asset(doc["eclosion_engine"]["interhead_rank_table"], files.data_files);
}

ProfileFiles reference_profile() {
  ProfileFiles files;
  files.document = Json::parse(kDocument);
  files.data_files[kDiagnosticCatalogPath] = diagnostic_catalog();
  files.data_files[kCompactManifestPath] = compact_manifest();
  files.data_files[kFactoryPackCatalogPath] = factory_pack_catalog();
  files.data_files[kStrongATablesPath] = strong_a_tables();
  files.data_files[kInterheadRankPath] = interhead_ranks();
  refresh_digests(files);
  return files;
}

std::filesystem::path write_profile_files(const std::filesystem::path& folder, const ProfileFiles& files,
                                          const std::string& file_name) {
  const auto write = [](const std::filesystem::path& path, const std::string& bytes) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("Cannot write reference profile file: " + path.string());
  };
  for (const auto& [relative, bytes] : files.data_files) write(folder / relative, bytes);
  const std::filesystem::path profile = folder / file_name;
  write(profile, files.document.dump(2) + "\n");
  return profile;
}

}  // namespace dtf::direct_print::reference
