// Filter graphs built from profile-use descriptions: how tag types are taken
// apart into nodes, curve and matrix loading, and the refusal of tables
// whose shape does not fit the colour spaces they connect.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "sdk/halftone/cmm/model/filter_graph.h"
#include "sdk/halftone/cmm/tests/icc_test_support.h"

namespace {

using cmm_test::Bytes;
using cmm_test::Tag;

// Opens profiles, describes them as source (even) / destination (odd) in
// chain order, and builds their graphs.
struct Chain {
  std::vector<Bytes> bytes;
  std::vector<ISM_CMIO> io;
  std::vector<ISM_CMProfileEntry> entries;
  std::vector<CMProfileParam> params;
  std::vector<CMFilterGraph> graphs;
  int32_t status = 0;

  Chain(std::vector<Bytes> profiles, uint32_t intent, bool singleDestination = false) : bytes(std::move(profiles)) {
    for (const Bytes& b : bytes) io.push_back(cmm_test::memory_io(b));
    entries.resize(bytes.size(), ISM_CMProfileEntry{nullptr, intent});
    for (size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(mg_open_profile(&io[i], &entries[i]), ISM_CM_OK);
    ISM_CMOption option{};
    for (size_t i = 0; i < entries.size(); ++i) {
      // Source side of each profile then, for the next, its destination side.
      CMProfilePair pair{entries[i].profile, intent, entries[i].profile, intent};
      CMProfileParam p{};
      const int32_t direction = singleDestination ? 1 : static_cast<int32_t>(i % 2);
      if (i % 2 == 1) pair.source = entries[i - 1].profile;
      status = mg_create_profile_param(&pair, direction, &option, &p);
      params.push_back(p);
      if (status != ISM_CM_OK) return;
    }
    graphs.resize(params.size());
    status = create_filtergraph(params.data(), static_cast<int32_t>(params.size()), graphs.data());
  }
  ~Chain() {
    for (CMFilterGraph& g : graphs) clear_arena(&g);
    for (CMProfileParam& p : params) {
      if (p.stages != nullptr) mg_delete_profile_param(&p);
    }
    for (ISM_CMProfileEntry& e : entries) {
      if (e.profile != nullptr) mg_close_profile(e.profile);
    }
  }
};

Bytes table_profile(const Bytes& lut, const char* space = "RGB ", const char* pcs = "Lab ",
                    const char* tag = "A2B0") {
  return cmm_test::build_profile("prtr", space, pcs, {Tag{tag, lut}});
}

// Sets the lut16's matrix to a non-identity one.
Bytes with_matrix(Bytes lut) {
  cmm_test::put32(lut, 12, 0x00008000);
  return lut;
}

TEST(FilterGraph, Lut16WithIdentityMatrixIsTablesOnly) {
  Chain c({table_profile(cmm_test::lut16_element(3, 3, 2, 2, 2))}, 0);
  ASSERT_EQ(c.status, ISM_CM_OK);
  const CMFilterGraph& g = c.graphs[0];
  const CMFilterNode* out = g.output;
  ASSERT_EQ(out->kind, CM_NODE_JOIN);
  ASSERT_EQ(out->inputCount, 3);
  const CMFilterNode* outTable = out->inputs[0].source;
  EXPECT_EQ(outTable->kind, CM_NODE_TABLE);
  EXPECT_EQ(outTable->role, CM_ROLE_OUTPUT);
  const CMFilterNode* clut = outTable->inputs[0].source;
  EXPECT_EQ(clut->kind, CM_NODE_TABLE);
  EXPECT_EQ(clut->role, CM_ROLE_CLUT);
  EXPECT_EQ(clut->lut->dimensions, 3);
  EXPECT_EQ(clut->lut->grid[2], 2);
  // 2 x 3 input-table entries come first in the tag, then the CLUT.
  EXPECT_EQ(clut->lut->entries[0], 6);
  const CMFilterNode* inTable = clut->inputs[1].source;
  EXPECT_EQ(inTable->role, CM_ROLE_INPUT);
  EXPECT_EQ(inTable->inputs[0].source, g.input) << "no matrix node before the input tables";
  EXPECT_EQ(inTable->inputs[0].index, 1);
  EXPECT_EQ(g.input->mark, -1);
}

TEST(FilterGraph, Lut16MatrixOnCmykInputPassesTheFourthChannel) {
  Chain c({table_profile(with_matrix(cmm_test::lut16_element(4, 3, 2, 2, 2)), "CMYK")}, 0);
  ASSERT_EQ(c.status, ISM_CM_OK);
  // Walk back from the CLUT to the node that feeds the input tables.
  const CMFilterNode* clut = c.graphs[0].output->inputs[0].source->inputs[0].source;
  const CMFilterNode* join = clut->inputs[0].source->inputs[0].source;
  ASSERT_EQ(join->kind, CM_NODE_JOIN);
  ASSERT_EQ(join->inputCount, 4);
  EXPECT_EQ(join->inputs[0].source->kind, CM_NODE_MATRIX);
  EXPECT_EQ(join->inputs[3].source, c.graphs[0].input);
  EXPECT_EQ(join->inputs[3].index, 3);
  EXPECT_EQ(join->inputs[0].source->matrix[0].fraction, 0x8000);
}

TEST(FilterGraph, TablesThatDoNotFitTheirColourSpacesAreRefused) {
  struct Row {
    const char* what;
    Bytes lut;
    const char* space;
  };
  Bytes shortTables = cmm_test::lut16_element(3, 3, 2, 1, 2);
  const Row rows[] = {
      {"8 in, 8 out on RGB to Lab", cmm_test::lut16_element(8, 8, 2, 2, 2), "RGB "},
      {"4 inputs on RGB", cmm_test::lut16_element(4, 3, 2, 2, 2), "RGB "},
      {"grid of 1 point", cmm_test::lut16_element(3, 3, 1, 2, 2), "RGB "},
      {"grid of 0 points", cmm_test::lut16_element(3, 3, 0, 2, 2), "RGB "},
      {"input table of 1 entry", shortTables, "RGB "},
  };
  for (const Row& r : rows) {
    Chain c({table_profile(r.lut, r.space)}, 0);
    EXPECT_EQ(c.status, ISM_CM_ERR_PROFILE) << r.what;
  }
}

// An "mAB " with a CLUT of the given grid, identity B curves, and an
// identity matrix when asked.
Bytes lutab(uint8_t in, uint8_t out, uint8_t grid, bool identityMatrix) {
  Bytes e;
  cmm_test::put_sig(e, 0, "mAB ");
  e.resize(32, 0);
  e[8] = in;
  e[9] = out;
  auto add_curves = [&](int n) {
    const auto at = static_cast<uint32_t>(e.size());
    for (int k = 0; k < n; ++k) {
      Bytes c = cmm_test::curve_element({});
      e.insert(e.end(), c.begin(), c.end());
    }
    return at;
  };
  cmm_test::put32(e, 12, add_curves(out));
  if (identityMatrix) {
    const auto at = e.size();
    for (size_t k = 0; k < 12; ++k) cmm_test::put32(e, at + 4 * k, k < 9 && k % 4 == 0 ? 0x10000u : 0u);
    cmm_test::put32(e, 16, static_cast<uint32_t>(at));
  }
  const auto clutAt = e.size();
  e.resize(clutAt + 20, 0);
  size_t values = out;
  for (size_t k = 0; k < in; ++k) {
    e[clutAt + k] = grid;
    values *= grid == 0 ? 1 : grid;
  }
  e[clutAt + 16] = 2;
  e.resize(clutAt + 20 + 2 * values, 0);
  cmm_test::put32(e, 24, static_cast<uint32_t>(clutAt));
  return e;
}

TEST(FilterGraph, LutAtoB) {
  Chain ok({table_profile(lutab(3, 3, 2, true), "RGB ", "XYZ ")}, 0);
  ASSERT_EQ(ok.status, ISM_CM_OK);
  // Identity B curves are linked straight through and the identity matrix
  // adds nothing: the result joins the CLUT's outputs.
  const CMFilterNode* out = ok.graphs[0].output;
  ASSERT_EQ(out->kind, CM_NODE_JOIN);
  const CMFilterNode* clut = out->inputs[0].source;
  EXPECT_EQ(clut->kind, CM_NODE_TABLE);
  EXPECT_EQ(clut->role, CM_ROLE_CLUT);

  Chain grid1({table_profile(lutab(3, 3, 1, false), "RGB ", "XYZ ")}, 0);
  EXPECT_EQ(grid1.status, ISM_CM_ERR_PROFILE) << "CLUT axis of one point";
  Chain wide({table_profile(lutab(3, 8, 2, false), "RGB ", "XYZ ")}, 0);
  EXPECT_EQ(wide.status, ISM_CM_ERR_PROFILE) << "8 outputs into XYZ";
}

TEST(FilterGraph, CurvesOfTrcProfiles) {
  auto rgb = [](std::vector<uint16_t> points) {
    return cmm_test::build_profile(
        "mntr", "RGB ", "XYZ ",
        {Tag{"rXYZ", cmm_test::xyz_element(0x6FA2, 0x38F5, 0x0390)},
         Tag{"gXYZ", cmm_test::xyz_element(0x6294, 0xB785, 0x18DA)},
         Tag{"bXYZ", cmm_test::xyz_element(0x249F, 0x0F84, 0xB6C4)}, Tag{"rTRC", cmm_test::curve_element(points)},
         Tag{"gTRC", cmm_test::curve_element(points)}, Tag{"bTRC", cmm_test::curve_element(points)}});
  };
  struct Row {
    std::vector<uint16_t> points;
    double gamma;
  };
  for (const Row& r : {Row{{}, 1.0}, Row{{0x0100}, 1.0}, Row{{0x0233}, 2.0 + 0x33 * 257 / 65536.0}}) {
    Chain c({rgb(r.points)}, 0);
    ASSERT_EQ(c.status, ISM_CM_OK);
    // TRC join, then the colorant matrix.
    const CMFilterNode* matrix = c.graphs[0].output;
    ASSERT_EQ(matrix->kind, CM_NODE_MATRIX);
    const CMFilterNode* curve = matrix->inputs[0].source->inputs[0].source;
    ASSERT_EQ(curve->kind, CM_NODE_PARAMETRIC);
    EXPECT_DOUBLE_EQ(curve->params[0], r.gamma);
    EXPECT_EQ(matrix->matrix[1].fraction, 0x6294) << "row 0 holds the X of the green colorant";
  }
  std::vector<uint16_t> ramp(256);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint16_t>(i * 257);
  Chain dest({rgb({0x0100}), rgb(ramp)}, 0);
  ASSERT_EQ(dest.status, ISM_CM_OK);
  const CMFilterNode* inverted = dest.graphs[1].output->inputs[0].source;
  ASSERT_EQ(inverted->kind, CM_NODE_SAMPLED);
  EXPECT_EQ(inverted->lut->grid[0], 307) << "256 + 256 / 5 entries";
  const CMFilterNode* matrix = inverted->inputs[0].source;
  ASSERT_EQ(matrix->kind, CM_NODE_MATRIX);
}

TEST(FilterGraph, CurveInverseLookup) {
  std::vector<uint16_t> ramp(256);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint16_t>(i * 257);
  EXPECT_EQ(curve_lookup_inverse(ramp.data(), 256, 0), 0);
  EXPECT_EQ(curve_lookup_inverse(ramp.data(), 256, 65535), 65535);
  EXPECT_EQ(curve_lookup_inverse(ramp.data(), 256, 257), 512);
  EXPECT_EQ(curve_lookup_inverse(ramp.data(), 0, 1234), 1234);
}

TEST(FilterGraph, MatrixInversion) {
  ISMPS_Fixed singular[12] = {};
  ISMPS_Fixed out[12];
  ASSERT_EQ(matrix_invert(singular, out), 1);
  auto value = [](ISMPS_Fixed f) { return f.integer + f.fraction / 65536.0; };
  EXPECT_NEAR(value(out[0]), 1 / 0.9642, 1e-4);
  EXPECT_NEAR(value(out[4]), 1.0, 1e-4);
  EXPECT_NEAR(value(out[8]), 1 / 0.82491, 1e-4);
  EXPECT_EQ(out[1].integer, 0);
  EXPECT_EQ(out[1].fraction, 0);

  ISMPS_Fixed identity[12] = {{1, 0}, {}, {}, {}, {1, 0}, {}, {}, {}, {1, 0}, {1, 0}, {}, {}};
  ASSERT_EQ(matrix_is_identity(identity), 0) << "an offset makes it more than the identity";
  identity[9] = ISMPS_Fixed{0, 0};
  EXPECT_EQ(matrix_is_identity(identity), 1);

  // A general matrix times its inverse is the identity.
  ISMPS_Fixed m[12] = {{0, 0x6FA2}, {0, 0x6294}, {0, 0x249F}, {0, 0x38F5}, {0, 0xB785}, {0, 0x0F84},
                       {0, 0x0390}, {0, 0x18DA}, {0, 0xB6C4}, {},           {},           {}};
  ASSERT_EQ(matrix_invert(m, out), 1);
  for (int r = 0; r < 3; ++r) {
    for (int col = 0; col < 3; ++col) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += value(m[3 * r + k]) * value(out[3 * k + col]);
      EXPECT_NEAR(sum, r == col ? 1.0 : 0.0, 1e-3);
    }
  }
}

TEST(FilterGraph, WhitePointsBetweenProfiles) {
  auto gray = [](uint32_t whiteX) {
    return cmm_test::build_profile("mntr", "GRAY", "XYZ ",
                                   {Tag{"kTRC", cmm_test::curve_element({})},
                                    Tag{"wtpt", cmm_test::xyz_element(whiteX, 0x10000, 0xD32D)}});
  };
  Chain same({gray(0xF6D6), gray(0xF6D6)}, 3);
  ASSERT_EQ(same.status, ISM_CM_OK);
  for (const CMFilterGraph& g : same.graphs) EXPECT_NE(g.output->kind, CM_NODE_WHITE);

  Chain differ({gray(0xF000), gray(0xF6D6)}, 3);
  ASSERT_EQ(differ.status, ISM_CM_OK);
  const CMFilterNode* white = differ.graphs[0].output;
  ASSERT_EQ(white->kind, CM_NODE_WHITE);
  EXPECT_EQ(white->scale[0].numerator, static_cast<int32_t>(0xF000 / static_cast<double>(0xF6D6) * 65536 + 0.5));
  EXPECT_EQ(white->scale[1].numerator, 65536);
}

TEST(FilterGraph, LutCreationLimits) {
  const int32_t grid[3] = {33, 33, 33};
  CMLut* lut = lut_create(3, grid, 4);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(lut_entry_count(lut), 33 * 33 * 33 * 4);
  lut->entries[lut_entry_count(lut) - 1] = 1;
  ISMCM_Heap_Free(lut);
  EXPECT_EQ(lut_create_simple(7, 17, 3), nullptr) << "17^7 x 3 entries exceed the table limit";
  EXPECT_EQ(lut_create_simple(16, 2, 3), nullptr) << "more inputs than any colour space has";
  EXPECT_EQ(lut_create_simple(3, 1, 3), nullptr);
  EXPECT_EQ(lut_create_simple(0, 2, 3), nullptr);
  const uint8_t bytes[2] = {0, 255};
  CMLut* wide = lut_create_8bit_simple(1, 2, 1, bytes);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->entries[1], 65535);
  ISMCM_Heap_Free(wide);
  EXPECT_EQ(get_channel_num(4), 4);
  EXPECT_EQ(get_channel_num(19), 15);
  EXPECT_EQ(get_channel_num(20), 0);
}

}  // namespace
