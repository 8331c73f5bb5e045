#include "runtime/persistence/session_effect_state_document.h"

#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/foundation/base64.h"
#include "testing/support/comma_locale.h"

namespace dtf::gui::runtime {
namespace {

using nlohmann::json;

std::string refusal(const json& document) {
  try {
    decode_session_effect_state(document);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

ProductGuiSessionEffectState hinted(std::uint32_t width, std::uint32_t height) {
  ProductGuiSessionEffectState state;
  state.background_removal.hint_mask_width = width;
  state.background_removal.hint_mask_height = height;
  state.background_removal.hint_mask.assign(std::size_t{width} * height, kBackgroundHintNone);
  // Two brush strokes, as the operator paints them.
  for (std::uint32_t y = height / 4; y < height / 2; ++y) {
    for (std::uint32_t x = width / 4; x < width / 2; ++x) state.background_removal.hint_mask[std::size_t{y} * width + x] = kBackgroundHintKeep;
  }
  for (std::uint32_t x = 0; x < width; ++x) state.background_removal.hint_mask[std::size_t{height - 1} * width + x] = kBackgroundHintRemove;
  state.background_hint_revision = 12;
  return state;
}

// The old form: one integer per pixel under version 2.
json legacy_document(const ProductGuiSessionEffectState& state, int version = 2) {
  json document = json::object();
  document["version"] = version;
  to_json(document["state"], state, true);
  return document;
}

TEST(SessionEffectStateDocument, DefaultStateRoundTrips) {
  const ProductGuiSessionEffectState state;
  const json document = encode_session_effect_state(state);
  EXPECT_EQ(document["version"], kSessionEffectStateVersion);
  const ProductGuiSessionEffectState read = decode_session_effect_state(document);
  EXPECT_EQ(read.background_removal.ai_background_threshold, state.background_removal.ai_background_threshold);
  EXPECT_EQ(read.image_processing.halftone_pattern, state.image_processing.halftone_pattern);
  EXPECT_EQ(encode_session_effect_state(read), document);
  // Floats are written as the double of their single-precision value.
  EXPECT_EQ(document["state"]["background_removal"]["ai_background_threshold"].get<double>(), static_cast<double>(0.35f));
}

// The fault this form mends: one hinted 2000 x 2000 image used to cost
// about 17 bytes per pixel in the workspace file and pushed it past its cap.
TEST(SessionEffectStateDocument, HintMasksAreStoredCompactlyAndReadBackExactly) {
  const ProductGuiSessionEffectState state = hinted(2000, 2000);
  const json document = encode_session_effect_state(state);
  const std::string text = document.dump(2);
  EXPECT_LT(text.size(), 64u * 1024u) << "the document should cost bytes per stroke, not per pixel";
  EXPECT_GT(legacy_document(state).dump(2).size(), 4u * 2000u * 2000u);
  const ProductGuiSessionEffectState read = decode_session_effect_state(json::parse(text));
  EXPECT_EQ(read.background_removal.hint_mask, state.background_removal.hint_mask);
  EXPECT_EQ(read.background_hint_revision, 12u);
}

TEST(SessionEffectStateDocument, TheOldIntegerFormIsStillRead) {
  const ProductGuiSessionEffectState state = hinted(6, 4);
  const ProductGuiSessionEffectState read = decode_session_effect_state(legacy_document(state));
  EXPECT_EQ(read.background_removal.hint_mask, state.background_removal.hint_mask);
  EXPECT_EQ(read.background_removal.hint_mask_width, 6u);

  // Version 1 predates alpha optimisation: it is switched off on reading.
  json v1 = legacy_document(ProductGuiSessionEffectState{}, 1);
  for (const char* key : {"alpha_optimization_enabled", "alpha_zero_threshold_pct", "alpha_max_threshold_pct", "alpha_shift_pct"}) {
    v1["state"]["image_processing"].erase(key);
  }
  const ProductGuiSessionEffectState old = decode_session_effect_state(v1);
  EXPECT_FALSE(old.image_processing.alpha_optimization_enabled);
  EXPECT_FLOAT_EQ(old.image_processing.alpha_max_threshold_pct, 80.0f);
  v1["state"]["image_processing"]["alpha_shift_pct"] = 10;
  EXPECT_EQ(refusal(v1), "Version 1 effect snapshot has unsupported alpha fields.");
}

struct Refusal {
  const char* name;
  std::function<void(json&)> edit;
  const char* message;
};

class SessionEffectStateRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(SessionEffectStateRefusals, RefuseWithTheirSentence) {
  json document = encode_session_effect_state(hinted(3, 2));
  GetParam().edit(document);
  EXPECT_EQ(refusal(document), GetParam().message);
}

json& processing(json& d) { return d["state"]["image_processing"]; }
json& removal(json& d) { return d["state"]["background_removal"]; }

INSTANTIATE_TEST_SUITE_P(
    Values, SessionEffectStateRefusals,
    ::testing::Values(
        Refusal{"ThirdMember", [](json& d) { d["extra"] = 1; }, "Unsupported effect snapshot version."},
        Refusal{"FractionalVersion", [](json& d) { d["version"] = 2.0; }, "Unsupported effect snapshot version."},
        Refusal{"FutureVersion", [](json& d) { d["version"] = 4; }, "Unsupported effect snapshot version."},
        Refusal{"ExtraRemovalKey", [](json& d) { removal(d)["shiny"] = true; }, "Session snapshot has unsupported fields."},
        Refusal{"IntegerWrittenAsDecimal", [](json& d) { removal(d)["min_edge_alpha"] = 191.0; }, "Session integer is out of range."},
        Refusal{"NegativeRevision", [](json& d) { d["state"]["background_hint_revision"] = -1; }, "Background hint revision is invalid."},
        Refusal{"ColourChannel256", [](json& d) { removal(d)["manual_background_color"]["g"] = 256; }, "Saved background color is out of range."},
        Refusal{"TextAsNumber", [](json& d) { removal(d)["ai_model_path"] = 3; }, "Session text must be a string."},
        Refusal{"FlagAsText", [](json& d) { removal(d)["enabled"] = "yes"; }, "Session flag must be boolean."},
        Refusal{"UnsignedNegative", [](json& d) { processing(d)["knockout_color_rgb"] = -1; }, "Session unsigned value is out of range."},
        Refusal{"DecimalTooLarge", [](json& d) { processing(d)["halftone_cell_px"] = 1e39; }, "Session decimal is invalid."},
        Refusal{"AlphaAndHalftone", [](json& d) { processing(d)["alpha_optimization_enabled"] = true; processing(d)["halftone_enabled"] = true; },
                "Invalid saved alpha optimization settings."},
        Refusal{"AlphaZeroAboveMax", [](json& d) { processing(d)["alpha_zero_threshold_pct"] = 81; },
                "Invalid saved alpha optimization settings."},
        Refusal{"WaveTooShort", [](json& d) { processing(d)["halftone_wave_length_px"] = 199; },
                "Saved effect value is outside its supported range; it was not substituted."},
        Refusal{"ThresholdsEqual", [](json& d) { removal(d)["ai_background_threshold"] = removal(d)["ai_foreground_threshold"]; },
                "Saved effect value is outside its supported range; it was not substituted."},
        Refusal{"ColourAbove24Bits", [](json& d) { processing(d)["preview_background_color_rgb"] = 0x1000000; },
                "Saved effect value is outside its supported range; it was not substituted."},
        Refusal{"PatternPastTheTable", [](json& d) { processing(d)["halftone_pattern"] = 14; }, "Effect snapshot contains an unknown mode."},
        Refusal{"NegativeMethod", [](json& d) { removal(d)["method"] = -1; }, "Effect snapshot contains an unknown mode."},
        Refusal{"WidthWithoutHeight", [](json& d) { removal(d)["hint_mask_height"] = 0; removal(d)["hint_mask"] = ""; },
                "Background hint mask dimensions do not match stored data."},
        Refusal{"RunsShortOfTheMask", [](json& d) { removal(d)["hint_mask_width"] = 4; },
                "Background hint mask dimensions do not match stored data."},
        Refusal{"NotBase64", [](json& d) { removal(d)["hint_mask"] = "!!!!"; }, "Background hint mask has invalid byte data."},
        Refusal{"UnknownInstruction", [](json& d) { removal(d)["hint_mask"] = encode_background_hint_mask({3, 0, 0, 0, 0, 0}); },
                "Background hint mask contains an unknown instruction."},
        Refusal{"MaskAsArrayInVersion3", [](json& d) { removal(d)["hint_mask"] = json::array({0, 0, 0, 0, 0, 0}); },
                "Session text must be a string."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(SessionEffectStateDocument, LegacyMaskRefusals) {
  json d = legacy_document(hinted(3, 2));
  d["state"]["background_removal"]["hint_mask"][0] = 256;
  EXPECT_EQ(refusal(d), "Background hint mask has invalid byte data.");
  d["state"]["background_removal"]["hint_mask"][0] = 3;
  EXPECT_EQ(refusal(d), "Background hint mask contains an unknown instruction.");
  d = legacy_document(hinted(3, 2));
  d["state"]["background_removal"]["hint_mask_height"] = 0;
  d["state"]["background_removal"]["hint_mask"] = json::array();
  EXPECT_EQ(refusal(d), "Background hint mask dimensions do not match stored data.");
  d = legacy_document(ProductGuiSessionEffectState{});
  d["state"].erase("restore_review_reason");
  EXPECT_NE(refusal(d).find("restore_review_reason"), std::string::npos);  // the library's missing-key error
}

TEST(SessionEffectStateDocument, AcceptedEdges) {
  json d = encode_session_effect_state(ProductGuiSessionEffectState{});
  d["state"]["image_processing"]["halftone_cell_px"] = 8;  // an integer where a number is expected
  d["state"]["image_processing"]["halftone_wave_length_px"] = 2000;
  d["state"]["background_hint_revision"] = 18446744073709551615ull;
  EXPECT_EQ(refusal(d), "");
}

TEST(SessionEffectStateDocument, StatesThatWouldNotReadBackAreNotEncoded) {
  ProductGuiSessionEffectState state;
  state.image_processing.alpha_zero_threshold_pct = 90.0f;
  state.image_processing.alpha_max_threshold_pct = 80.0f;
  try {
    encode_session_effect_state(state);
    ADD_FAILURE() << "encoded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid saved alpha optimization settings.");
  }
}

// A small document may claim an enormous mask; nothing is allocated for a
// claim that is refused.
TEST(SessionEffectStateDocument, HugeMaskClaimsAreRefusedCheaply) {
  json d = encode_session_effect_state(ProductGuiSessionEffectState{});
  json& options = d["state"]["background_removal"];
  const auto one_run = [](std::uint64_t length) {
    std::string bytes;
    for (std::uint64_t v = (length - 1) << 2;; v >>= 7) {
      if (v < 0x80) {
        bytes += static_cast<char>(v);
        return base64_encode(bytes);
      }
      bytes += static_cast<char>((v & 0x7F) | 0x80);
    }
  };
  options["hint_mask_width"] = 2;
  options["hint_mask_height"] = 2;
  options["hint_mask"] = one_run(1ull << 40);  // a run longer than the claimed mask
  EXPECT_EQ(refusal(d), "Background hint mask dimensions do not match stored data.");
  options["hint_mask_width"] = 65536;
  options["hint_mask_height"] = 65536;
  options["hint_mask"] = one_run(65536ull * 65536ull);
  EXPECT_EQ(refusal(d), "Background hint mask is too large to restore.");
  options["hint_mask_width"] = 70000;
  options["hint_mask_height"] = 70000;
  options["hint_mask"] = json::array();  // the old form refuses without expanding anything either
  d["version"] = 2;
  EXPECT_EQ(refusal(d), "Background hint mask dimensions do not match stored data.");
}

// Bytes flipped, cut and repeated anywhere in a saved document: the reader
// refuses with an exception or reads a state, never anything else.
TEST(SessionEffectStateDocument, MutatedDocumentsNeverCrashTheReader) {
  const std::string text = encode_session_effect_state(hinted(40, 30)).dump();
  const std::string legacy = legacy_document(hinted(8, 5)).dump();
  std::mt19937 random(20240611);
  int read = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string mutated = round % 2 == 0 ? text : legacy;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !mutated.empty(); ++e) {
      const std::size_t at = random() % mutated.size();
      switch (random() % 3) {
        case 0:
          mutated[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          mutated.erase(at, 1 + random() % 8);
          break;
        default:
          mutated.insert(at, mutated.substr(at, std::min<std::size_t>(16, mutated.size() - at)));
      }
    }
    json document = json::parse(mutated, nullptr, false);
    if (document.is_discarded()) continue;
    try {
      decode_session_effect_state(document);
      ++read;
    } catch (const std::exception&) {
    }
  }
  SUCCEED() << read << " mutated documents still read";
}

TEST(SessionEffectStateDocument, CropsAndDecimalsUnderACommaLocale) {
  json crop;
  to_json(crop, ProductGuiSessionCrop{1, 2, 3, 4, 5, 6});
  EXPECT_EQ(crop, (json{{"crop", {{"x", 1u}, {"y", 2u}, {"w", 3u}, {"h", 4u}}}, {"image_width_px", 5u}, {"image_height_px", 6u}}));
  json zero_crop;
  to_json(zero_crop, ProductGuiSessionCrop{});
  EXPECT_NO_THROW(validate_session_number_types(crop, zero_crop));

  testing::ScopedCommaNumericLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale could be made here";
  ProductGuiSessionEffectState state;
  state.image_processing.halftone_cell_px = 12.5f;
  const std::string text = encode_session_effect_state(state).dump();
  EXPECT_NE(text.find("\"halftone_cell_px\":12.5"), std::string::npos);
  EXPECT_FLOAT_EQ(decode_session_effect_state(json::parse(text)).image_processing.halftone_cell_px, 12.5f);
}

}  // namespace
}  // namespace dtf::gui::runtime
