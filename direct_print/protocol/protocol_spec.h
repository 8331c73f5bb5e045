#pragma once

// The protocol section of a printer profile: how one controller board
// speaks the Hoson wire protocol. Every dialect difference the wire codec,
// the session and the protocol runner need is a value here; names that
// refer to commands, status predicates and watchdogs are plain texts,
// resolved by lookup in `commands`, `status_predicates` and `watchdogs_ms`.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "direct_print/protocol/command_tuple.h"
#include "direct_print/protocol/diagnostic_spec.h"
#include "direct_print/protocol/job_flow.h"
#include "direct_print/protocol/record_template.h"

namespace dtf::direct_print {

// The check-byte algorithms of the outer frame header.
enum class OuterHeaderChecksumVariant : std::int32_t {
  byte_sum_first_16_v1 = 0,
  legacy_overlapping_word_sum_v1 = 1,
};

// The profile's name of a variant ("byte-sum-first-16-v1", ...).
const char* outer_header_checksum_variant_name(OuterHeaderChecksumVariant variant);

// How the physical print progress is read out of a status message.
struct DirectPrintPhysicalPrintProgressSpec {
  std::string decoder;
  std::uint16_t field_id = 0;
  std::uint16_t key_value_type = 0;
  std::uint16_t value_type = 0;
  double minimum_percent = 0.0;
  double maximum_percent = 100.0;
};

// Retrying a print-job frame whose outer acceptance does not arrive, by
// reconnecting and replaying it under its first outer sequence.
struct DirectPrintRasterAckRecoverySpec {
  std::string algorithm;
  std::uint32_t maximum_attempts = 0;
  std::uint32_t reconnect_acquire_timeout_ms = 0;
  std::uint32_t disconnect_wait_ms = 0;
  std::uint32_t connect_timeout_ms = 0;
  std::uint32_t settle_ms = 0;
  std::uint32_t type6_replay_delay_ms = 0;
};

// A status: the board's records by VID. A predicate is satisfied when one
// of its alternatives is; an alternative when the status holds each of its
// VIDs with exactly its value (other records do not matter). An empty
// alternative is always satisfied, a predicate without alternatives never.
using DirectPrintStatusValues = std::map<std::uint16_t, std::int64_t>;
using StatusPredicateAlternative = std::map<std::uint16_t, std::int64_t>;
using StatusPredicate = std::vector<StatusPredicateAlternative>;

bool status_satisfies_predicate(const DirectPrintStatusValues& status, const StatusPredicate& predicate);

struct DirectPrintProtectiveAlarmSpec {
  std::string summary;
  // Key of the alarm's entry in the diagnostic catalog.
  std::uint32_t diagnostic_code = 0;
  std::string released_status;
  std::string reset_command;
  std::vector<std::string> active_statuses;
  bool reset_require_nonzero_result = false;
  std::optional<std::uint16_t> reset_result_record_vid;
  std::optional<std::uint16_t> reset_result_value_type;
  std::string reply_watchdog;
  std::string status_watchdog;
};

// An inner message the board sends on its own when a button of its panel
// is pressed: its tuple, integer records with exact values and, when
// `bytes_record_vid` is set, a record whose bytes contain `contains` as one
// contiguous run.
struct DirectPrintPanelActionSpec {
  CommandTuple tuple;
  std::map<std::uint16_t, std::int64_t> integer_records;
  std::optional<std::uint16_t> bytes_record_vid;
  std::vector<std::uint8_t> contains;
};

// A command is its tuple followed by either its suffix bytes or the records
// built from its templates, never both.
struct CommandSpec {
  CommandTuple tuple;
  std::vector<std::uint8_t> suffix;
  std::vector<RecordTemplate> records;
  // The exact semantic reply the command is awaited for.
  std::optional<CommandTuple> reply_tuple;
  std::optional<std::uint32_t> repeat_ms;
  // Whether the board's acceptance of the outer frame is awaited.
  bool outer_acceptance = true;
};

// How the board software version is read from the reply of `command`.
struct DirectPrintBoardSoftwareVersionSpec {
  std::string decoder;
  std::string command;
  std::uint16_t record_id = 0;
  std::uint16_t wire_type = 0;
  std::uint32_t count = 0;
};

struct DirectPrintConfigWriteHeaderPatch {
  std::uint32_t offset = 0;
  std::uint8_t value = 0;
};

struct DirectPrintConfigWriteAckSpec {
  std::uint16_t record_vid = 0;
  std::uint16_t record_value_type = 0;
  std::int64_t record_value = 0;
};

// How the board's configuration blob is read and written back.
struct DirectPrintConfigWriteSpec {
  std::string algorithm;
  std::string read_command;
  std::string write_command;
  std::string required_status;
  std::uint32_t reply_timeout_ms = 0;
  std::array<std::uint16_t, 2> read_signature_vids{};
  std::uint16_t read_blob_vid = 0;
  std::uint16_t scalar_value_type = 0;
  std::uint16_t blob_value_type = 0;
  std::array<std::uint16_t, 2> write_zero_vids{};
  std::array<std::uint16_t, 2> write_signature_vids{};
  std::uint16_t write_blob_vid = 0;
  std::uint32_t write_blob_header_bytes = 0;
  std::string xtfx_root_algorithm;
  std::vector<DirectPrintConfigWriteHeaderPatch> header_patches;
  DirectPrintConfigWriteAckSpec ack;
};

// ---------------------------------------------------------------------------
// Start-up negotiation

struct StartupProbeSpec {
  std::string command;
  std::string correlation;
  std::string initial_status_watchdog;
  std::string reply_watchdog;
};

enum class StartupProbeResult : std::int32_t {
  reply_observed = 0,
  reply_deferred = 1,
};

// Retrying the step that opens the live-configuration observation window
// while the board reports one of the listed codes.
struct StartupTransientBusyRetrySpec {
  std::vector<std::uint32_t> diagnostic_codes;
  std::string watchdog;
  std::uint32_t interval_ms = 0;
};

struct StartupStep {
  std::string command;
  std::optional<std::string> correlation;
  std::optional<std::string> reuse_correlation;
  std::optional<StartupTransientBusyRetrySpec> transient_busy_retry;
  bool wait_reply = false;
  bool fingerprint_source = false;
  bool opens_config_read_observation_window = false;
};

// The start-up sequence that follows one probe outcome.
struct StartupVariantSpec {
  std::string id;
  StartupProbeResult probe_result = StartupProbeResult::reply_observed;
  std::vector<StartupStep> steps;
  std::string terminal_reply_correlation;
  CommandTuple terminal_reply_tuple;
};

// What admits a configuration read during start-up.
enum class StartupConfigAdmissionSignal : std::int32_t {
  allowed_status = 0,
  status_predicate = 1,
  protective_alarm = 2,
  semantic_tuple = 3,
  semantic_tuple_and_status_predicate = 4,
};

enum class StartupProductionBlockStage : std::int32_t {
  before_config_read = 0,
  before_job_start = 1,
};

// When the gate's timer is armed.
enum class StartupStatusTransitionArm : std::int32_t {
  changed = 0,
};

// A settle timer armed when a status VID changes.
struct StartupStatusTransitionGateSpec {
  std::string algorithm;
  std::uint16_t status_vid = 0;
  StartupStatusTransitionArm arm_on_transition = StartupStatusTransitionArm::changed;
  std::uint32_t settle_ms = 0;
};

// One configuration-read route: the signal that admits it and the command
// that reads the configuration.
struct StartupConfigAdmissionRule {
  std::string id;
  std::string read_command;
  std::optional<std::string> production_block_reason;
  StartupProductionBlockStage production_block_stage = StartupProductionBlockStage::before_config_read;
  StartupConfigAdmissionSignal signal = StartupConfigAdmissionSignal::allowed_status;
  std::optional<std::string> status_predicate;
  std::optional<CommandTuple> semantic_tuple;
  std::optional<StartupStatusTransitionGateSpec> status_transition_gate;
  std::optional<std::uint32_t> fallback_settle_ms;
};

struct StartupNegotiationSpec {
  StartupProbeSpec probe;
  std::vector<StartupVariantSpec> variants;
  // Most specific route first.
  std::vector<StartupConfigAdmissionRule> config_read_admission;
};

// The variant that handles `outcome`, or null when none or more than one
// does. The pointer refers into `startup`.
const StartupVariantSpec* select_direct_print_startup_variant(const StartupNegotiationSpec& startup,
                                                              StartupProbeResult outcome);

// ---------------------------------------------------------------------------

struct ProtocolSpec {
  std::array<std::uint8_t, 4> outer_magic{};
  std::vector<OuterHeaderChecksumVariant> outer_header_checksum_variants;
  std::array<std::uint8_t, 4> hspp_magic{};
  std::vector<std::uint8_t> inner_message_prefixes;
  std::uint32_t max_payload_bytes = 0;
  std::uint32_t receive_chunk_bytes = 0;
  std::vector<std::uint16_t> full_status_vids;
  std::map<std::string, std::uint32_t> watchdogs_ms;
  CommandTuple status_triplet;
  DirectPrintPhysicalPrintProgressSpec physical_print_progress;
  std::optional<DirectPrintRasterAckRecoverySpec> raster_ack_recovery;
  std::map<std::string, StatusPredicate> status_predicates;
  std::map<std::string, DirectPrintProtectiveAlarmSpec> protective_alarms;
  std::map<std::string, DirectPrintPanelActionSpec> panel_actions;
  std::optional<DirectPrintDiagnosticSpec> diagnostics;
  std::map<std::string, CommandSpec> commands;
  DirectPrintBoardSoftwareVersionSpec board_software_version;
  std::optional<std::string> disconnect_command;
  std::optional<DirectPrintConfigWriteSpec> config_write;
  StartupNegotiationSpec startup;
  // The id of every start-up variant, in document order.
  std::vector<std::string> startup_variant_ids;
  CommandTuple job_terminal_reply_tuple;
  // The default flow of a print job; the preamble lists the job start
  // preamble's commands.
  DirectPrintJobFlowSpec job_flow;
  DirectPrintJobStartBoundary native_nozzle_start_boundary = DirectPrintJobStartBoundary::status_predicate;
  std::optional<DirectPrintNativeNozzleFlowSpec> native_nozzle_flow;
};

}  // namespace dtf::direct_print
