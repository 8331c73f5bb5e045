#pragma once

// The write-ahead journal of the managed ZIP cache: its names under the
// cache root, its line format, the redo record that protects every append,
// the chained checksum, the in-memory image of a journal, the strict reader
// that replays it, and the writer that publishes records and appends lines
// so that every byte is either durably in place or provably repairable.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/zip_cache/managed_zip_proof.h"

namespace dtf::managed_zip {

inline constexpr const char* kJournalName = ".zuvra-managed-zip-v1.journal";
inline constexpr const char* kRedoName = ".zuvra-managed-zip-v1.redo";
inline constexpr const char* kWorkName = ".zuvra-managed-zip-v1.work";
inline constexpr const char* kStageName = ".zuvra-managed-zip-v1.stage";
inline constexpr const char* kRecordFile = "record";
inline constexpr std::uint64_t kMaxLineBytes = 1048576;
inline constexpr std::uint64_t kMaxBatchLineBytes = 65536;
inline constexpr std::uint64_t kMaxRecordBytes = 4194304;
inline constexpr std::size_t kMaxTextBytes = 32768;

struct Record {
  std::string root;
  std::string journal;
  std::string work;
  std::string stage;
  std::string final;
  std::string root_id;
  std::string ledger_id;
  std::string envelope_id;
  std::string work_id;
  std::string stage_id;
  std::string old_id;
  Nodes stage_nodes;
  Nodes old_nodes;
  bool prepared = false;
  bool committed = false;
  bool cleaned = false;
  std::uint64_t length = 0;
  std::string chain;
  std::string retire_warning;
  CrashHook hook;
};

// Replay. An empty `override_directory` reads the journal under the root
// after settling a pending redo record; otherwise "record" in that folder.
Record load_record(const std::string& root, const CrashHook& hook, const std::string& override_directory);
void consume_record(Record& record, const nlohmann::json& line, bool first, std::uint64_t line_size);
void fields(const nlohmann::json& value, std::initializer_list<const char*> keys);
std::string text(const nlohmann::json& object, const char* key);
std::string chained_hash(const std::string& previous, const std::string& line);

// The operation of a redo record's "line": exactly one line (1 to 1 MiB,
// its only line feed at the end) holding a JSON object with a text "kind".
// Failures throw `boundary_error` or `operation_error`.
nlohmann::json parse_redo_line(const std::string& line, const std::string& boundary_error,
                               const std::string& operation_error);

// Compact, keys in ascending order, raw UTF-8 (throws on invalid UTF-8).
std::string serialize(const nlohmann::json& value);

// Writer.
using RecordBuilder = std::function<nlohmann::json(const std::string& file_id, const std::string& slot_id)>;
std::string publish_record(const std::string& target, const RecordBuilder& builder, const CrashHook& hook,
                           const std::string& crash_name);
void append(Record& record, const nlohmann::json& line);

}  // namespace dtf::managed_zip
