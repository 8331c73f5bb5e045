#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using namespace dtf::testing;
using nlohmann::json;

const std::string C = "/compact_config_store/";
const std::string P = "/factory_pack_store/";
const std::string kCompactEvidence =
    "profile.compact_config_store: PrintExp 5.8.2 evidence requires physical startup selector mask 1, a separately "
    "retained isolated-runtime request {3,0,1,2}, and response package kind 0";
const std::string kPackEvidence =
    "profile.factory_pack_store: PrintExp 5.8.2 evidence requires physical startup selector mask 1, a separate "
    "isolated-runtime request {3,0,1,2}, CardInit kind 0, and factory-ID offset 27";

class ConfigStores : public ::testing::TestWithParam<ProfileMutationCase> {};

TEST_P(ConfigStores, AnswerWithTheirMessages) { expect_profile_mutation(GetParam()); }

const ProfileMutationCase kStoreCases[] = {
    {"neither_store",
     [](DirectPrintProfileFixture& f) {
       f.erase("/compact_config_store");
       f.erase("/factory_pack_store");
     },
     ""},
    {"compact_null", set_at("/compact_config_store", nullptr), "profile.compact_config_store: expected object"},
    {"compact_algorithm", set_at(C + "algorithm", "printexp-582-selector0-xpv-hydration-v3"),
     "profile.compact_config_store.algorithm: unsupported compact configuration hydration algorithm"},
    {"selector_mask_2", set_at(C + "startup_request_selector_mask", 2),
     "profile.compact_config_store.startup_request_selector_mask: integer is out of range"},
    {"package_kind_1", set_at(C + "response_package_kind", 1), kCompactEvidence},
    {"package_kind_4", set_at(C + "response_package_kind", 4),
     "profile.compact_config_store.response_package_kind: integer is out of range"},
    {"request_out_of_order", set_at(C + "isolated_printexp_request_record_values", json{3, 0, 2, 1}), kCompactEvidence},
    {"request_three_values", set_at(C + "isolated_printexp_request_record_values", json{3, 0, 1}),
     "profile.compact_config_store.isolated_printexp_request_record_values: array has the wrong length"},
    {"absolute_path", set_at(C + "relative_path", "/etc/manifest.json"),
     "profile.compact_config_store.relative_path: must be a non-empty relative path"},
    {"leading_parent", set_at(C + "relative_path", "../manifest.json"),
     "profile.compact_config_store.relative_path: must stay inside the profile directory"},
    {"climbs_above", set_at(C + "relative_path", "stores/../../manifest.json"),
     "profile.compact_config_store.relative_path: must stay inside the profile directory"},
    {"cancelling_elements", set_at(C + "relative_path", "./stores/x/../compact//manifest.json"), ""},
    {"empty_path", set_at(C + "relative_path", ""), "profile.compact_config_store.relative_path: must not be empty"},
    {"capital_digest", set_at(C + "sha256", std::string(64, 'A')),
     "profile.compact_config_store.sha256: expected lowercase SHA-256"},
    {"digest_65", set_at(C + "sha256", std::string(65, 'a')),
     "profile.compact_config_store.sha256: expected lowercase SHA-256"},
    {"identity_fields_empty", set_at(C + "identity_fields", json::array()),
     "profile.compact_config_store.identity_fields: expected a non-empty array"},
    {"identity_fields_differ", set_at(C + "identity_fields/1", {{"record_id", 1}, {"slot", 0}, {"wire_type", 5}}), ""},
    {"identity_field_repeated", set_at(C + "identity_fields/1", {{"record_id", 1}, {"slot", 0}, {"wire_type", 4}}),
     "profile.compact_config_store.identity_fields[1]: duplicates a compact identity field"},
    {"manifest_changed", [](DirectPrintProfileFixture& f) { f.data_file(reference::kCompactManifestPath) += " "; },
     "profile.compact_config_store.sha256: compact configuration manifest SHA-256 mismatch"},
    {"route_unknown", set_at(C + "route_id", "busy_other"),
     "profile.compact_config_store.route_id: does not reference a startup config-read route"},
    {"route_wrong_exchange", set_at(C + "route_id", "busy"),
     "profile.compact_config_store.route_id: must bind the exact PrintExp 5.8.2 2/3/100 -> 7/3/100 exchange"},
    {"route_request_with_records",
     [](DirectPrintProfileFixture& f) {
       f.erase("/protocol/commands/config_read/suffix_hex");
       f.set("/protocol/commands/config_read/records",
             json::array({{{"vid", 1}, {"type", "int32"}, {"source", "constant"}, {"value", 1}}}));
     },
     "profile.compact_config_store.route_id: must emit the physically acknowledged one-record PrintExp 5.8.2 "
     "selector-mask-1 request body"},
    {"route_request_other_bytes", set_at("/protocol/commands/config_read/suffix_hex", "01000000"),
     "profile.compact_config_store.route_id: must emit the physically acknowledged one-record PrintExp 5.8.2 "
     "selector-mask-1 request body"},
    {"pack_algorithm", set_at(P + "algorithm", "x"),
     "profile.factory_pack_store.algorithm: unsupported PrintExp factory-pack algorithm"},
    {"pack_offset_26", set_at(P + "card_init_factory_id_offset", 26), kPackEvidence},
    {"pack_offset_4097", set_at(P + "card_init_factory_id_offset", 4097),
     "profile.factory_pack_store.card_init_factory_id_offset: integer is out of range"},
    {"pack_kind_2", set_at(P + "response_package_kind", 2), kPackEvidence},
    {"pack_five_nulls", set_at(P + "response_scalar_header_values", json{nullptr, nullptr, nullptr, nullptr, nullptr}),
     ""},
    {"pack_four_constraints", set_at(P + "response_scalar_header_values", json{1, 2, 3, 4}),
     "profile.factory_pack_store.response_scalar_header_values: expected five scalar constraints"},
    {"pack_floating_constraint", set_at(P + "response_scalar_header_values/1", 1.5),
     "profile.factory_pack_store.response_scalar_header_values[1]: expected integer"},
    {"pack_unsigned_above_signed", set_at(P + "response_scalar_header_values/1", 9223372036854775808ull),
     "profile.factory_pack_store.response_scalar_header_values[1]: integer is out of range"},
    {"pack_catalog_changed", [](DirectPrintProfileFixture& f) { f.data_file(reference::kFactoryPackCatalogPath)[0] = '['; },
     "profile.factory_pack_store.sha256: factory-pack catalog SHA-256 mismatch"},
    {"pack_route_unchecked", set_at(P + "route_id", "no-such-route"), ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConfigStores, ::testing::ValuesIn(kStoreCases), profile_mutation_case_name);

TEST(ConfigStores, MissingStoreFileNamesItsPath) {
  DirectPrintProfileFixture f;
  f.set(P + "relative_path", "stores/factory_packs/other.json");
  const std::string error = f.error();
  EXPECT_EQ(error, "profile.factory_pack_store.relative_path: asset cannot be opened: " +
                       (f.last_path().parent_path() / "stores/factory_packs/other.json").string());
}

TEST(ConfigStores, LoadedStoresKeepTheirValues) {
  DirectPrintProfileFixture f;
  f.set(C + "relative_path", "./stores/x/../compact/manifest.json");
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const auto& compact = *result.profile->compact_config_store;
  EXPECT_EQ(compact.relative_path, "stores/compact/manifest.json");
  EXPECT_EQ(compact.route_id, "compact_gate");
  EXPECT_EQ(compact.isolated_printexp_request_record_values, (std::vector<std::int32_t>{3, 0, 1, 2}));
  ASSERT_EQ(compact.identity_fields.size(), 2u);
  EXPECT_EQ(compact.identity_fields[1], (DirectPrintCompactConfigIdentityFieldSpec{2, 0, 3}));
  const auto& pack = *result.profile->factory_pack_store;
  EXPECT_EQ(pack.card_init_factory_id_offset, 27u);
  EXPECT_EQ(pack.response_scalar_header_values[0], 1);
  EXPECT_FALSE(pack.response_scalar_header_values[1]);
  EXPECT_EQ(pack.response_scalar_header_values[2], 27);
}

}  // namespace
}  // namespace dtf::direct_print
