// Mutated profiles: every change is refused with one of the loader's
// messages, or loads; nothing crashes, hangs or allocates what a small file
// merely claims. Run under the sanitizer build as well.

#include <optional>
#include <random>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "direct_print/profile/profile_loader.h"
#include "direct_print/profile/table_asset.h"
#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

namespace fs = std::filesystem;
using namespace dtf::testing;
using nlohmann::json;

// Every reason the loader gives after "<JSON path>: ".
const std::set<std::string> kReasons = {
    // value readers
    "expected object", "required key is missing", "unknown key", "required object is missing or has the wrong type",
    "expected string", "must not be empty", "expected integer", "integer is out of range", "expected number",
    "number must be finite", "hex string must contain whole bytes", "hex string has the wrong byte length",
    "contains a non-hexadecimal character", "expected [type, group, value]", "array has the wrong length",
    "expected boolean", "expected lowercase SHA-256",
    // identity and ready file
    "expected non-empty array", "duplicate process image", "unsupported fingerprint kind",
    "array_byte_fill requires an array wire type and count", "is supported only for string fingerprint fields",
    "expected exact or starts_with", "duplicate fingerprint field", "expected array", "duplicate signature",
    "must be within the profile slot-count range", "length must equal default_slots",
    // data files
    "unsupported Direct Print table asset format", "must be a non-empty relative path",
    "must stay inside the profile directory", "duplicate table name",
    "asset byte size does not match table declarations", "asset SHA-256 mismatch", "table SHA-256 mismatch",
    "the selected Direct Print profile changed before opening the three-grade seam asset",
    "the three-grade seam requires one 128 by 128 ordered rank table",
    "a three-grade seam rank is outside the supported range 0 through 254",
    // stores
    "unsupported compact configuration hydration algorithm", "unsupported PrintExp factory-pack algorithm",
    "PrintExp 5.8.2 evidence requires physical startup selector mask 1, a separately retained isolated-runtime "
    "request {3,0,1,2}, and response package kind 0",
    "PrintExp 5.8.2 evidence requires physical startup selector mask 1, a separate isolated-runtime request "
    "{3,0,1,2}, CardInit kind 0, and factory-ID offset 27",
    "expected a non-empty array", "duplicates a compact identity field", "expected five scalar constraints",
    "compact configuration manifest SHA-256 mismatch", "factory-pack catalog SHA-256 mismatch",
    "does not reference a startup config-read route",
    "must bind the exact PrintExp 5.8.2 2/3/100 -> 7/3/100 exchange",
    "must emit the physically acknowledged one-record PrintExp 5.8.2 selector-mask-1 request body",
    // framing
    "unsupported outer-header checksum variant", "contains a duplicate variant", "expected a non-empty byte array",
    "contains a duplicate byte", "duplicate VID", "unsupported physical progress decoder",
    "percent bounds must be ordered within 0..100", "unsupported recovery algorithm",
    // diagnostics
    "unsupported printer diagnostic decoder", "diagnostic record VIDs must be distinct",
    "diagnostic catalog SHA-256 mismatch", "does not match the profile's expected entry count",
    "entry count does not match the declared catalog count", "duplicate diagnostic code",
    "references an unknown diagnostic catalog code", "unsupported diagnostic handling action",
    "unsupported concise operator message key", "duplicates a diagnostic handling code",
    // status predicates and panel actions
    "expected a non-empty object or array of alternatives", "expected non-empty object", "VID key must be decimal",
    "VID key is out of range", "duplicates an earlier alternative", "must declare the supported physical-panel actions",
    "byte matching requires bytes_record_vid and contains_hex", "requires an exact record matcher",
    // record templates
    "expected non-empty record array", "unsupported record type", "fixed_string requires a length",
    "length is valid only for fixed_string", "record template cannot contain both value and value_hex",
    "object value must not be empty", "unsupported template value", "value_hex requires a non-empty bytes record",
    "constant record requires value", "constant bytes records require value_hex",
    // commands and configuration write
    "expected 'required' or 'send-only'", "command cannot have both suffix_hex and records",
    "send-only command cannot declare a semantic reply tuple", "unsupported board software-version decoder",
    "must reference a command with an exact semantic reply", "contains a duplicate status predicate",
    "references an unknown status predicate", "references an unknown watchdog",
    "references an unknown printer diagnostic code", "reset result validation requires both record VID and value type",
    "requires a declared reset result record", "references an unknown command",
    "PrintExp SoftExit has transport acceptance but no semantic reply",
    "unsupported Direct Print configuration serializer", "unsupported structural XTFX root parser",
    "expected a non-empty header patch array", "duplicates a serializer header offset",
    "must reference a command with an exact reply tuple", "read or write record VIDs are not unique",
    // start-up
    "requires an exact semantic reply tuple", "must define exactly one branch for each probe outcome",
    "duplicates a startup variant id", "expected reply_observed or reply_deferred", "duplicates a startup probe outcome",
    "must contain exactly one fingerprint_source step",
    "must open exactly one config-read observation window before the fingerprint_source step",
    "references a correlation not declared by this variant", "cannot set correlation and reuse_correlation together",
    "wait_reply requires an exact semantic reply tuple", "requires wait_reply=true",
    "fingerprint_source cannot also open its observation window", "contains a duplicate diagnostic code",
    "references an unknown protocol watchdog", "must be shorter than the retry watchdog",
    "is allowed only on the non-reply SoftOpen startup step that opens the live-configuration observation window",
    "duplicates a startup correlation", "references a correlation not declared earlier in this variant",
    // configuration-read routes
    "expected a non-empty specific-first route array", "duplicates a config-read route id",
    "requires production_block_reason", "must be before_config_read or before_job_start",
    "expected allowed_status, status_predicate, protective_alarm, semantic_tuple or "
    "semantic_tuple_and_status_predicate",
    "duplicates the allowed-status route", "duplicates the protective-alarm route",
    "is required for status_predicate admission", "is required for semantic_tuple admission",
    "is required for semantic_tuple_and_status_predicate admission", "duplicates a config-read status predicate",
    "duplicates a config-read semantic tuple",
    "is only valid for status_predicate or semantic_tuple_and_status_predicate admission",
    "is only valid for semantic_tuple or semantic_tuple_and_status_predicate admission",
    "is required for allowed_status admission", "must be shorter than the status_transition watchdog",
    "is only valid for allowed_status admission", "is only valid for semantic_tuple_and_status_predicate admission",
    "expected printexp-status-change-timer-v1", "expected changed", "must reference a field in full_status_vids",
    "its route status predicate must require status_vid=0 in every clause",
    "must explicitly define allowed-status and protective-alarm routes",
    // job start
    "expected a non-empty command array", "duplicates a preamble command",
};

// Reasons built from a fixed start and the names involved.
const char* const kReasonPrefixes[] = {"asset cannot be opened: ", "asset cannot be read: ",
                                       "structural route domains overlap between '", "recoverable "};

// True when `message` (what follows the file name) is one of the loader's.
::testing::AssertionResult is_loader_message(const std::string& message) {
  if (message == "map::at:  key not found") return ::testing::AssertionSuccess();
  if (message.rfind("[json.exception.parse_error.", 0) == 0) return ::testing::AssertionSuccess();
  static const std::regex kPathReason(R"(^(profile(\.[^:]*|\[[0-9]+\][^:]*)?): (.+)$)");
  std::smatch match;
  if (!std::regex_match(message, match, kPathReason)) {
    return ::testing::AssertionFailure() << "not '<path>: <reason>': " << message;
  }
  const std::string reason = match[3];
  if (kReasons.contains(reason)) return ::testing::AssertionSuccess();
  for (const char* prefix : kReasonPrefixes) {
    if (reason.rfind(prefix, 0) == 0) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "unknown reason: " << message;
}

// A folder holding the reference data files, into which mutated documents
// are written one after the other.
class MutationBench {
 public:
  MutationBench() : files_(reference::reference_profile()) {
    path_ = reference::write_profile_files(dir_.path(), files_);
  }

  const json& document() const { return files_.document; }
  const fs::path& path() const { return path_; }

  // Loads `text` as the profile and checks the answer.
  void expect_refused_or_loaded(const std::string& text, const std::string& what) {
    write_file(path_, text);
    const ProfileLoadResult result = load_direct_print_profile(path_);
    if (result.profile) {
      ++loaded_;
      return;
    }
    ++refused_;
    const std::string prefix = "Invalid direct-print profile '" + path_.string() + "': ";
    ASSERT_EQ(result.error.rfind(prefix, 0), 0u) << what << ": " << result.error;
    EXPECT_TRUE(is_loader_message(result.error.substr(prefix.size()))) << what;
  }

  int loaded() const { return loaded_; }
  int refused() const { return refused_; }

 private:
  TempDir dir_;
  reference::ProfileFiles files_;
  fs::path path_;
  int loaded_ = 0;
  int refused_ = 0;
};

void collect_pointers(const json& value, const json::json_pointer& pointer, std::vector<json::json_pointer>& out) {
  out.push_back(pointer);
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) collect_pointers(member, pointer / key, out);
  } else if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) collect_pointers(value[i], pointer / i, out);
  }
}

// What every value of the document is replaced with in turn; no value
// stands for removing it.
struct Replacement {
  const char* name;
  std::optional<json> value;
};

void PrintTo(const Replacement& r, std::ostream* os) { *os << r.name; }

class EveryValue : public ::testing::TestWithParam<Replacement> {};

TEST_P(EveryValue, ReplacedOrRemovedIsRefusedWithALoaderMessage) {
  MutationBench bench;
  std::vector<json::json_pointer> pointers;
  collect_pointers(bench.document(), json::json_pointer(), pointers);
  ASSERT_GT(pointers.size(), 500u);
  const std::optional<json>& replacement = GetParam().value;
  for (const json::json_pointer& pointer : pointers) {
    json document = bench.document();
    if (replacement) {
      document[pointer] = *replacement;
    } else if (pointer.empty()) {
      continue;
    } else {
      json& parent = document[pointer.parent_pointer()];
      if (parent.is_object()) {
        parent.erase(pointer.back());
      } else {
        parent.erase(std::stoul(pointer.back()));
      }
    }
    bench.expect_refused_or_loaded(document.dump(), pointer.to_string() + " <- " + GetParam().name);
  }
  EXPECT_GT(bench.refused(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, EveryValue,
                         ::testing::Values(Replacement{"removed", std::nullopt}, Replacement{"null", json(nullptr)},
                                           Replacement{"text", json("x")}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Slow, EveryValue,
    ::testing::Values(Replacement{"boolean", json(true)}, Replacement{"minus_one", json(-1)},
                      Replacement{"zero", json(0)}, Replacement{"fraction", json(1.5)},
                      Replacement{"above_32_bits", json(4294967296ull)},
                      Replacement{"unsigned_maximum", json(18446744073709551615ull)}, Replacement{"empty_text", json("")},
                      Replacement{"empty_array", json::array()}, Replacement{"empty_object", json::object()},
                      Replacement{"array_of_null", json::array({nullptr})},
                      Replacement{"array_of_numbers", json::array({1, 2, 3})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileRobustness, DamagedDocumentBytesAreRefusedWithALoaderMessage) {
  MutationBench bench;
  const std::string text = bench.document().dump(1);
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = text;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !damaged.empty(); ++e) {
      const std::size_t at = random() % damaged.size();
      switch (random() % 5) {
        case 0:  // flip a byte
          damaged[at] = static_cast<char>(damaged[at] ^ (1u << (random() % 8)));
          break;
        case 1:  // cut a stretch out
          damaged.erase(at, 1 + random() % 64);
          break;
        case 2:  // repeat a stretch
          damaged.insert(at, damaged.substr(at, 1 + random() % 64));
          break;
        case 3:  // replace a digit by another
          if (std::isdigit(static_cast<unsigned char>(damaged[at]))) damaged[at] = static_cast<char>('0' + random() % 10);
          break;
        default:  // cut the rest off
          damaged.resize(at);
          break;
      }
    }
    bench.expect_refused_or_loaded(damaged, "round " + std::to_string(round));
  }
}

TEST(ProfileRobustness, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  MutationBench bench;
  json document = bench.document();
  const std::size_t depth = 200000;
  std::string nested(depth, '[');
  nested.append(depth, ']');
  std::string text = document.dump();
  text.insert(text.size() - 1, ",\"zz\":" + nested);
  bench.expect_refused_or_loaded(text, "deep nesting");
  EXPECT_EQ(bench.refused(), 1);
}

TEST(ProfileRobustness, DamagedCatalogWithMatchingDigestIsRefusedWithALoaderMessage) {
  DirectPrintProfileFixture base;
  const json catalog = json::parse(base.data_file(reference::kDiagnosticCatalogPath));
  std::vector<json::json_pointer> pointers;
  collect_pointers(catalog, json::json_pointer(), pointers);
  int refused = 0;
  for (const json::json_pointer& pointer : pointers) {
    for (const json& replacement : {json(nullptr), json(-1), json(""), json::array(), json(1000000), json(2001)}) {
      DirectPrintProfileFixture f;
      json changed = catalog;
      changed[pointer] = replacement;
      f.data_file(reference::kDiagnosticCatalogPath) = changed.dump();
      reference::refresh_digests(f.files());
      const std::string error = f.error();
      if (error.empty()) continue;
      ++refused;
      EXPECT_TRUE(is_loader_message(error)) << pointer.to_string() << " = " << replacement.dump();
    }
  }
  EXPECT_GT(refused, 0);
}

TEST(ProfileRobustness, SmallFilesClaimingHugeSizesAreRefusedUnread) {
  {
    // A catalog promised a million entries, and the declaration too.
    DirectPrintProfileFixture f;
    f.set("/protocol/diagnostics/expected_entries", 1000000);
    json changed = json::parse(f.data_file(reference::kDiagnosticCatalogPath));
    changed["record_count"] = 1000000;
    f.data_file(reference::kDiagnosticCatalogPath) = changed.dump();
    reference::refresh_digests(f.files());
    EXPECT_EQ(f.error(), "profile.protocol.diagnostics.catalog.entries: entry count does not match the declared "
                         "catalog count");
  }
  {
    // A rank table declared as a thousand tables of 4294967295 values.
    DirectPrintProfileFixture f;
    json tables = json::array();
    for (int i = 0; i < 1000; ++i) {
      tables.push_back({{"name", "t" + std::to_string(i)}, {"int32_count", 4294967295u}, {"sha256", std::string(64, 'a')}});
    }
    f.set("/eclosion_engine/interhead_rank_table/tables", tables);
    const ProfileLoadResult loaded = f.load();
    ASSERT_TRUE(loaded.profile) << loaded.error;
    std::string error;
    EXPECT_FALSE(load_direct_print_interhead_ranks(*loaded.profile, error));
    EXPECT_EQ(error, "profile.eclosion_engine.interhead_rank_table.relative_path: asset byte size does not match "
                     "table declarations");
  }
}

TEST(ProfileRobustness, DamagedRankTablesAreRefusedWithALoaderMessage) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    DirectPrintProfileFixture f;
    std::string& ranks = f.data_file(reference::kInterheadRankPath);
    switch (round % 3) {
      case 0:
        ranks.resize(random() % ranks.size());
        break;
      case 1:
        ranks[random() % ranks.size()] = static_cast<char>(random());
        break;
      default:
        ranks.append(1 + random() % 16, '\xff');
        break;
    }
    if (round % 2 == 0) reference::refresh_digests(f.files());
    const ProfileLoadResult loaded = f.load();
    ASSERT_TRUE(loaded.profile) << loaded.error;
    std::string error;
    if (!load_direct_print_interhead_ranks(*loaded.profile, error)) {
      EXPECT_TRUE(is_loader_message(error)) << error;
    }
  }
}

}  // namespace
}  // namespace dtf::direct_print
