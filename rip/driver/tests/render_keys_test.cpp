#include "rip/driver/render_keys.h"

#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "rip/compositor/compositor_config.h"
#include "rip/driver/tests/driver_test_support.h"
#include "rip/engine/rip_engine.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using namespace render_keys_detail;
using testing::TempDir;
using testing::text_of_thrown;
using testing::write_file;

std::string dual_hash_hex(std::string_view bytes) {
  DualHash hash;
  hash.update(bytes);
  return hash.hex();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A complete five-channel configuration with 256-entry curves.
struct RenderSetup {
  DeviceSpec device;
  PrintMode mode{"720x1800_6pass", "720 x 1800", 720, 1800, 6, 2};
  CompositorConfig compositor;
  IccSettings icc;
  RipConfig rip;
  MaskParams masks;
  std::uint64_t checksum = 0x1234567890ABCDEFull;

  RenderSetup() {
    compositor.source_dpi = 300;
    compositor.channels = 5;
    rip.src_dpi = 300;
    rip.x_dpi = 720;
    rip.y_dpi = 1800;
    rip.n_channels = 5;
    rip.channel_inks = {OutputChannelAssignment::C, OutputChannelAssignment::M, OutputChannelAssignment::Y,
                        OutputChannelAssignment::K, OutputChannelAssignment::W};
    rip.linear_lut.assign(5, std::vector<float>(256));
    for (auto& curve : rip.linear_lut) {
      for (int v = 0; v < 256; ++v) curve[v] = static_cast<float>(v) / 255.0f;
    }
  }
  std::string text() const { return render_context_text(device, mode, compositor, icc, rip, masks, checksum); }
  std::string token() const {
    return final_dropmap_render_context_token(device, mode, compositor, icc, rip, masks, checksum);
  }
};

PlacedItem placed(const std::string& path) {
  PlacedItem item;
  item.source_path = path;
  item.x_in = 1.0f;
  item.y_in = 2.0f;
  item.width_in = 4.0f;
  item.height_in = 3.0f;
  item.source_width_in = 4.0f;
  item.source_height_in = 3.0f;
  return item;
}

TEST(DualHash, KnownVectors) {
  EXPECT_EQ(dual_hash_hex(""), "14650fb0739d03836c62272e07bb0142");
  EXPECT_EQ(dual_hash_hex("abc"), "e16801510db89efd3652aff0fa33f63f");
  // Fed in pieces, the same as fed at once.
  DualHash pieces;
  pieces.update("a");
  pieces.update("bc");
  EXPECT_EQ(pieces.hex(), dual_hash_hex("abc"));
}

TEST(RenderKeyFields, Encodings) {
  struct Case {
    std::string written;
    const char* expected;
  };
  const auto field = [](auto append, auto... args) {
    std::string out;
    append(out, args...);
    return out;
  };
  const Case cases[] = {
      {field(append_text, "k", "a|b:c"), "k=5:a|b:c|"},
      {field(append_text, "icc_output", "builtin"), "icc_output=7:builtin|"},
      {field(append_unsigned, "n", 18446744073709551615ull), "n=18446744073709551615|"},
      {field(append_signed, "mode_bit_depth", -1), "mode_bit_depth=18446744073709551615|"},
      {field(append_bool, "b", true), "b=1|"},
      {field(append_float_bits, "f", 1.5f), "f=0x3fc00000|"},
      {field(append_float_bits, "lut[0][255]", 1.0f), "lut[0][255]=0x3f800000|"},
      {field(append_real, "rotation_degrees", 90.0), "rotation_degrees=90|"},
      {field(append_real, "r", 0.1), "r=0.10000000000000001|"},
      {field(append_real, "r", static_cast<double>(0.1f)), "r=0.10000000149011612|"},
      {field(append_assignments, "rip_channel",
             std::vector<OutputChannelAssignment>{OutputChannelAssignment::K, OutputChannelAssignment::FlOrange}),
       "rip_channel_count=2|rip_channel[0]=K|rip_channel[1]=FL Orange|"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(RenderKeys, StructuralKeyIgnoresPositionOnly) {
  TempDir dir;
  const std::string path = (dir / "art.png").string();
  write_file(path, std::string(100000, 'x'));
  const PlacedItem a = placed(path);
  PlacedItem moved = a;
  moved.x_in = 10.0f;
  moved.y_in = 20.0f;
  const std::string key = final_dropmap_structural_render_key(a);
  EXPECT_EQ(final_dropmap_structural_render_key(moved), key);
  EXPECT_EQ(key.rfind("final-dropmap-structural-key-v3|path=", 0), 0u);
  EXPECT_TRUE(contains(key, "|page=0|skip_alpha_optimization=0|crop=0,0,0,0|rotated=0|rotation_degrees=0|"
                            "final_w=4|final_h=3|source_print_w=4|source_print_h=3|"));

  PlacedItem turned = a;
  turned.rotation_degrees = 90.0;
  PlacedItem page = a;
  page.page_index = 1;
  PlacedItem cropped = a;
  cropped.crop = {1, 2, 30, 40};
  for (const PlacedItem& other : {turned, page, cropped}) EXPECT_NE(final_dropmap_structural_render_key(other), key);
  EXPECT_TRUE(contains(final_dropmap_structural_render_key(turned), "|rotation_degrees=90|"));
  EXPECT_TRUE(contains(final_dropmap_structural_render_key(cropped), "|crop=1,2,30,40|"));

  // The file enters by size, time and sampled content.
  const std::string identity = source_file_identity(path);
  EXPECT_EQ(identity.rfind("100000:", 0), 0u);
  EXPECT_EQ(identity.size() - identity.rfind(':') - 1, 16u);
  EXPECT_TRUE(contains(key, "|file=" + std::to_string(identity.size()) + ":" + identity + "|"));
}

TEST(RenderKeys, MissingSourceIsAnOrdinaryIdentity) {
  const PlacedItem missing = placed("/nonexistent/zuvra/art.png");
  EXPECT_EQ(source_file_identity(missing.source_path), "unavailable");
  const std::string key = final_dropmap_structural_render_key(missing);
  EXPECT_TRUE(contains(key, "path=26:/nonexistent/zuvra/art.png|file=11:unavailable|"));
  EXPECT_EQ(final_dropmap_structural_render_key(missing), key);
}

TEST(RenderKeys, NormalizedPathIsAbsoluteAndLexical) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(normalize_source_path("a/./b//../c.png"), (fs::path(cwd) / "a/c.png").string());
  EXPECT_EQ(normalize_source_path("/x/y/../z.tif"), "/x/z.tif");
}

TEST(RenderKeys, FullFileIdentityHashesEveryByte) {
  TempDir dir;
  const std::string path = (dir / "p.icc").string();
  write_file(path, "abc");
  EXPECT_EQ(full_file_identity(path), path + "#3#e16801510db89efd3652aff0fa33f63f");
  EXPECT_EQ(full_file_identity(""), "builtin");
  const std::string missing = (dir / "none.icc").string();
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { full_file_identity(missing); }),
            "Final DropMap context: cannot open ICC profile: " + missing);
}

TEST(RenderContextToken, StableAndSensitiveToWhatShapesDots) {
  TempDir dir;
  const std::string profile = (dir / "out.icc").string();
  write_file(profile, std::string(70000, 'p'));
  RenderSetup setup;
  const std::string token = setup.token();
  EXPECT_EQ(token.size(), 54u);
  EXPECT_EQ(token.rfind("fdm-render-context-v1:", 0), 0u);
  EXPECT_EQ(setup.token(), token);

  const std::string text = setup.text();
  EXPECT_EQ(text.rfind("final-dropmap-render-context-v1|device_board=5:Hoson|print_head=5:q3900|", 0), 0u);
  EXPECT_TRUE(contains(text, "|lut_channels=5|lut[0]_size=256|lut[0][0]=0x00000000|"));
  EXPECT_TRUE(contains(text, "|lut[4][255]=0x3f800000|mask_tile_w=1024|"));
  EXPECT_TRUE(contains(text, "|icc_enabled=0|icc_input_rgb=8:disabled|"));
  EXPECT_TRUE(contains(text, "|output_slot_count=5|output_slot[0]=C|"));
  EXPECT_TRUE(text.size() > 1280 * 20);  // every curve entry is a field

  RenderSetup curve = setup;
  curve.rip.linear_lut[2][100] += 0.25f;
  EXPECT_NE(curve.token(), token);
  RenderSetup checksum = setup;
  checksum.checksum ^= 1;
  EXPECT_NE(checksum.token(), token);

  // A disabled profile is not read: its path does not matter.
  RenderSetup disabled = setup;
  disabled.icc.output_profile = profile;
  EXPECT_EQ(disabled.token(), token);

  RenderSetup enabled = setup;
  enabled.icc.enabled = true;
  enabled.icc.output_profile = profile;
  const std::string with_profile = enabled.token();
  EXPECT_NE(with_profile, token);
  EXPECT_TRUE(contains(enabled.text(), "|icc_input_rgb=7:builtin|"));
  write_file(profile, std::string(69999, 'p') + "q");  // one byte changed
  EXPECT_NE(enabled.token(), with_profile);
  enabled.icc.output_profile.clear();
  EXPECT_TRUE(contains(enabled.text(), "|icc_output=7:builtin|"));

  enabled.icc.output_profile_extra_channel_map = {"W", "Spot1", "Off"};
  EXPECT_TRUE(contains(enabled.text(), "|icc_extra_count=3|icc_extra[0]=1:W|icc_extra[1]=5:Spot1|"));
  RenderSetup negative = setup;
  negative.mode.bit_depth = -1;
  EXPECT_TRUE(contains(negative.text(), "|mode_bit_depth=18446744073709551615|"));
}

TEST(RenderContextToken, IncompleteConfigurationFailsBeforeReadingFiles) {
  RenderSetup base;
  base.icc.enabled = true;
  base.icc.output_profile = "/nonexistent/zuvra/out.icc";  // would fail to open
  std::vector<std::function<void(RenderSetup&)>> breaks = {
      [](RenderSetup& s) { s.checksum = 0; },
      [](RenderSetup& s) { s.rip.channel_inks.clear(); },
      [](RenderSetup& s) { s.rip.linear_lut.pop_back(); },
      [](RenderSetup& s) { s.rip.src_dpi = 0; },
      [](RenderSetup& s) { s.rip.n_channels = 0; },
      [](RenderSetup& s) { s.compositor.source_dpi = 0; },
      [](RenderSetup& s) { s.compositor.channels = 0; },
  };
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    RenderSetup setup = base;
    breaks[i](setup);
    EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { setup.token(); }),
              "Final DropMap context: incomplete resolved rendering configuration")
        << i;
  }
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { base.token(); }),
            "Final DropMap context: cannot open ICC profile: /nonexistent/zuvra/out.icc");
}

}  // namespace
}  // namespace dtf
