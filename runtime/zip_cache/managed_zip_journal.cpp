#include "runtime/zip_cache/managed_zip_journal.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/foundation/sha256.h"
#include "runtime/zip_cache/managed_zip_storage.h"

namespace dtf::managed_zip {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string journal_directory_of(const Record& record) { return fs::path(record.journal).parent_path().string(); }

bool is_scope(const std::string& scope) { return scope == "stage" || scope == "old"; }

Nodes& nodes_of(Record& record, const std::string& scope) {
  return scope == "stage" ? record.stage_nodes : record.old_nodes;
}

void consume_header(Record& record, const json& line) {
  fields(line, {"kind", "schema", "purpose", "root_id", "ledger_id", "envelope_id", "work", "work_id", "stage",
                "stage_id", "final", "old_id"});
  if (!line.at("schema").is_number_unsigned() || line.at("schema").get<std::uint64_t>() != 1 ||
      text(line, "purpose") != "managed-zip-import") {
    fail("Unsupported managed ZIP recovery marker.");
  }
  record.root_id = text(line, "root_id");
  record.ledger_id = text(line, "ledger_id");
  record.work_id = text(line, "work_id");
  record.stage_id = text(line, "stage_id");
  record.envelope_id = text(line, "envelope_id");
  if (!line.at("old_id").is_string()) fail("Invalid initial managed ZIP destination identity.");
  record.old_id = line.at("old_id").get<std::string>().empty() ? std::string() : text(line, "old_id");
  const fs::path root(record.root);
  record.work = (root / relative(text(line, "work"), true)).string();
  record.stage = (root / relative(text(line, "stage"), true)).string();
  record.final = (root / relative(text(line, "final"), true)).string();
  const std::string envelope = journal_directory_of(record);
  if (record.work == record.stage || record.work == record.final || record.stage == record.final ||
      record.work == envelope || record.stage == envelope || record.final == envelope ||
      fs::path(record.final).filename().string().rfind("zip_", 0) != 0) {
    fail("Conflicting managed ZIP recovery names.");
  }
  if (!has_identity(record.root, true, record.root_id) || !has_identity(envelope, true, record.envelope_id) ||
      !has_identity(record.journal, false, record.ledger_id)) {
    fail("Managed ZIP recovery marker belongs to a different native object.");
  }
}

void consume_item(Record& record, const json& line) {
  fields(line, {"kind", "scope", "path", "directory", "id"});
  if (record.prepared || record.committed || record.cleaned || !line.at("directory").is_boolean()) {
    fail("Managed ZIP item is out of order.");
  }
  const std::string scope = text(line, "scope");
  if (!is_scope(scope)) fail("Invalid managed ZIP item scope.");
  if (scope == "old" && record.old_id.empty()) fail("Managed ZIP previous entries have no initial owned directory.");
  const std::string path = relative(text(line, "path"), false);
  const std::string id = text(line, "id");
  const bool directory = line.at("directory").get<bool>();
  Nodes& nodes = nodes_of(record, scope);
  const auto existing = nodes.find(path);
  // The ready marker is the one object a transaction may record twice: it
  // is rewritten when a stage is prepared again.
  const bool ready_rewrite = scope == "stage" && path == ".ready" && !directory && existing != nodes.end() &&
                             !existing->second.directory;
  if (existing != nodes.end() && !ready_rewrite) fail("Duplicate managed ZIP object record.");
  nodes[path] = Node{directory, id, std::string()};
}

void consume_items(Record& record, const json& line, std::uint64_t line_size) {
  fields(line, {"kind", "entries"});
  const json& entries = line.at("entries");
  if (record.prepared || record.committed || record.cleaned || line_size > kMaxBatchLineBytes ||
      !entries.is_array() || entries.empty()) {
    fail("Invalid or out-of-order managed ZIP ownership batch.");
  }
  for (const json& entry : entries) {
    const auto kind = entry.is_object() ? entry.find("kind") : json::const_iterator();
    const auto scope = entry.is_object() ? entry.find("scope") : json::const_iterator();
    const auto directory = entry.is_object() ? entry.find("directory") : json::const_iterator();
    if (!entry.is_object() || kind == entry.end() || *kind != "item" || scope == entry.end() || *scope != "stage" ||
        directory == entry.end() || !directory->is_boolean() || directory->get<bool>()) {
      fail("Managed ZIP ownership batch contains a non-file item.");
    }
    if (record.stage_nodes.count(text(entry, "path")) != 0) fail("Duplicate managed ZIP batched file.");
    consume_item(record, entry);
  }
}

void consume_version(Record& record, const json& line) {
  fields(line, {"kind", "scope", "path", "version"});
  if (record.prepared || record.cleaned) fail("Managed ZIP version is out of order.");
  const std::string scope = text(line, "scope");
  if (!is_scope(scope)) fail("Invalid managed ZIP version scope.");
  Nodes& nodes = nodes_of(record, scope);
  const auto node = nodes.find(text(line, "path"));
  if (node == nodes.end() || node->second.directory || !node->second.version.empty()) {
    fail("Managed ZIP version lacks an owned file.");
  }
  node->second.version = text(line, "version");
}

void consume_versions(Record& record, const json& line, std::uint64_t line_size) {
  fields(line, {"kind", "entries"});
  const json& entries = line.at("entries");
  if (record.prepared || record.committed || record.cleaned || line_size > kMaxBatchLineBytes ||
      !entries.is_array() || entries.empty()) {
    fail("Invalid or out-of-order managed ZIP version batch.");
  }
  for (const json& entry : entries) {
    fields(entry, {"scope", "path", "id", "version"});
    const std::string scope = text(entry, "scope");
    if (!is_scope(scope)) fail("Invalid managed ZIP version scope.");
    Nodes& nodes = nodes_of(record, scope);
    const auto node = nodes.find(relative(text(entry, "path"), false));
    if (node == nodes.end() || node->second.directory || !node->second.version.empty() ||
        node->second.id != text(entry, "id")) {
      fail("Managed ZIP version batch does not match an unversioned owned file.");
    }
    node->second.version = text(entry, "version");
  }
}

void consume_phase(Record& record, const json& line) {
  fields(line, {"kind", "value"});
  const std::string value = text(line, "value");
  const bool fresh = !record.prepared && !record.committed && !record.cleaned;
  if (value == "prepared" && fresh) {
    const auto ready = record.stage_nodes.find(".ready");
    if (ready == record.stage_nodes.end() || ready->second.directory) {
      fail("Prepared ZIP recovery lacks its ready marker.");
    }
    for (const Nodes* nodes : {&record.stage_nodes, &record.old_nodes}) {
      for (const auto& [path, node] : *nodes) {
        if (!node.directory && node.version.empty()) fail("Prepared ZIP recovery lacks a complete content version.");
      }
    }
    record.prepared = true;
  } else if (value == "committed" && record.prepared && !record.committed && !record.cleaned) {
    record.committed = true;
  } else if (value == "cleaned" && !record.cleaned) {
    record.cleaned = true;
  } else {
    fail("Invalid managed ZIP recovery phase transition.");
  }
}

std::uint64_t file_size(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) fail("Cannot verify ZIP redo prefix.");
  return static_cast<std::uint64_t>(st.st_size);
}

// Replays the first `offset` bytes of the journal into `scratch`; false
// when they cannot be read or end inside a line.
bool replay_prefix(Record& scratch, std::ifstream& in, std::uint64_t offset) {
  std::string line;
  bool first = true;
  for (std::uint64_t i = 0; i < offset; ++i) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    line.push_back(static_cast<char>(c));
    if (line.size() > kMaxLineBytes) fail("ZIP redo prefix record is too large.");
    if (c != '\n') continue;
    consume_record(scratch, json::parse(line.substr(0, line.size() - 1)), first, line.size());
    scratch.chain = chained_hash(scratch.chain, line);
    first = false;
    line.clear();
  }
  return line.empty();
}

// Finishes or refuses the one append a crash may have interrupted.
std::string settle_redo(const std::string& root, const std::string& journal, const CrashHook& hook) {
  const std::string redo_dir = (fs::path(root) / kRedoName).string();
  const std::string redo_file = (fs::path(redo_dir) / kRecordFile).string();
  struct stat st {};
  if (::lstat(redo_file.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kMaxRecordBytes) {
    fail("Managed ZIP redo record exceeds its limit; it was retained.");
  }
  std::ifstream in(redo_file, std::ios::binary);
  if (!in) fail("Cannot read managed ZIP redo record.");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) fail("Cannot completely read managed ZIP redo record.");
  const json redo = json::parse(bytes);
  fields(redo, {"schema", "purpose", "id", "envelope_id", "root_id", "ledger_id", "offset", "prefix_hash", "line"});
  if (!redo.at("schema").is_number_unsigned() || redo.at("schema").get<std::uint64_t>() != 1 ||
      !redo.at("purpose").is_string() || redo.at("purpose") != "managed-zip-redo" ||
      !redo.at("offset").is_number_unsigned()) {
    fail("Invalid managed ZIP redo record.");
  }
  const std::string id = text(redo, "id");
  const std::string ledger_id = text(redo, "ledger_id");
  const std::string envelope_id = text(redo, "envelope_id");
  if (!has_identity(redo_dir, true, envelope_id) || !has_identity(redo_file, false, id) ||
      !has_identity(root, true, text(redo, "root_id")) || !has_identity(journal, false, ledger_id)) {
    fail("Managed ZIP redo ownership changed; files were retained.");
  }
  if (!redo.at("line").is_string()) fail("Invalid managed ZIP redo line.");
  const std::string line = redo.at("line").get<std::string>();
  const json operation =
      parse_redo_line(line, "Invalid managed ZIP redo line boundary.", "Invalid managed ZIP redo operation.");
  const std::uint64_t offset = redo.at("offset").get<std::uint64_t>();
  const std::uint64_t size = file_size(journal);
  if (offset > size || size - offset > line.size()) {
    fail("Managed ZIP redo offset conflicts; unrelated journal bytes were retained.");
  }
  std::ifstream journal_in(journal, std::ios::binary);
  if (!journal_in) fail("Cannot verify ZIP redo prefix.");
  Record scratch;
  scratch.root = root;
  scratch.journal = journal;
  if (!replay_prefix(scratch, journal_in, offset) || scratch.chain != text(redo, "prefix_hash")) {
    fail("ZIP redo prefix checksum conflicts; files were retained.");
  }
  consume_record(scratch, operation, false, line.size());
  std::string suffix(static_cast<std::size_t>(size - offset), '\0');
  if (!suffix.empty() && !journal_in.read(suffix.data(), static_cast<std::streamsize>(suffix.size()))) {
    fail("Cannot completely read managed ZIP redo suffix.");
  }
  if (suffix != line.substr(0, suffix.size())) fail("ZIP redo suffix is not the recorded partial write; it was retained.");
  journal_in.close();
  if (suffix.size() < line.size()) {
    managed_zip_storage::append_owned_at(journal, ledger_id, size, line.substr(suffix.size()), {});
  }
  try {
    retire_record(root, redo_dir, id, envelope_id, hook, "after_redo_retire");
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace

json parse_redo_line(const std::string& line, const std::string& boundary_error, const std::string& operation_error) {
  if (line.empty() || line.size() > kMaxLineBytes || line.back() != '\n' || line.find('\n') != line.size() - 1) {
    fail(boundary_error);
  }
  json operation;
  try {
    operation = json::parse(line.substr(0, line.size() - 1));
  } catch (const json::exception&) {
    fail(operation_error);
  }
  if (!operation.is_object() || !operation.contains("kind") || !operation.at("kind").is_string()) {
    fail(operation_error);
  }
  return operation;
}

void fields(const json& value, std::initializer_list<const char*> keys) {
  if (!value.is_object() || value.size() != keys.size()) fail("Invalid managed ZIP recovery record shape.");
  for (const char* key : keys) {
    if (!value.contains(key)) fail("Missing managed ZIP recovery field.");
  }
}

std::string text(const json& object, const char* key) {
  const json& member = object.at(key);
  if (!member.is_string()) fail("Invalid managed ZIP recovery string.");
  const std::string& value = member.get_ref<const std::string&>();
  if (value.empty() || value.size() > kMaxTextBytes || value.find('\0') != std::string::npos) {
    fail("Invalid managed ZIP recovery value.");
  }
  return value;
}

std::string chained_hash(const std::string& previous, const std::string& line) {
  std::string hash = sha256_hex(previous + line);
  if (hash.size() != 64) fail("Cannot verify managed ZIP journal checksum.");
  return hash;
}

std::string serialize(const json& value) { return value.dump(); }

void consume_record(Record& record, const json& line, bool first, std::uint64_t line_size) {
  const std::string kind = text(line, "kind");
  if (first) {
    if (kind != "header") fail("Unsupported managed ZIP recovery marker.");
    consume_header(record, line);
  } else if (kind == "item") {
    consume_item(record, line);
  } else if (kind == "items") {
    consume_items(record, line, line_size);
  } else if (kind == "version") {
    consume_version(record, line);
  } else if (kind == "versions") {
    consume_versions(record, line, line_size);
  } else if (kind == "phase") {
    consume_phase(record, line);
  } else {
    fail("Unknown managed ZIP recovery operation.");
  }
}

Record load_record(const std::string& root, const CrashHook& hook, const std::string& override_directory) {
  const std::string journal = override_directory.empty()
                                  ? (fs::path(root) / kJournalName / kRecordFile).string()
                                  : (fs::path(override_directory) / kRecordFile).string();
  std::string retire_warning;
  if (override_directory.empty() && entry_exists((fs::path(root) / kRedoName).string())) {
    retire_warning = settle_redo(root, journal, hook);
  }
  Record record;
  record.root = root;
  record.journal = journal;
  record.retire_warning = retire_warning;
  struct stat st {};
  if (::lstat(journal.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fail("Managed ZIP recovery marker is not a regular file.");
  }
  std::ifstream in(journal, std::ios::binary);
  if (!in) fail("Cannot read managed ZIP recovery marker.");
  bool first = true;
  std::string line;
  while (in.peek() != std::char_traits<char>::eof()) {
    line.clear();
    bool ended = false;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
      if (c == '\n') {
        ended = true;
        break;
      }
      line.push_back(static_cast<char>(c));
      if (line.size() > kMaxLineBytes) fail("Managed ZIP recovery record is too large.");
    }
    if (!ended || line.empty()) fail("Managed ZIP recovery record is incomplete; files were retained.");
    record.length += line.size() + 1;
    record.chain = chained_hash(record.chain, line + "\n");
    consume_record(record, json::parse(line), first, line.size() + 1);
    first = false;
  }
  if (in.bad() || first) fail("Managed ZIP recovery marker could not be read completely.");
  return record;
}

}  // namespace dtf::managed_zip
