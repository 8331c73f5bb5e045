#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rip/common/rip_cancelled_error.h"
#include "runtime/rip/rip_source_checks.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

// A scripted White inspection that records what it was asked.
struct ScriptedInspector {
  PdfSpotWhiteSupport answer;
  std::vector<std::pair<std::string, std::uint32_t>> calls;
  PdfWhiteInspector function() {
    return [this](const std::string& path, std::uint32_t page) {
      calls.emplace_back(path, page);
      return answer;
    };
  }
};

PdfSpotWhiteSupport unsupported(bool white_paint_found) {
  PdfSpotWhiteSupport support;
  support.status = PdfSpotWhiteStatus::unsupported;
  support.detail = "shading with White";
  support.white_paint_found = white_paint_found;
  return support;
}

JobSettings job_with(WhiteGenerationMode mode) {
  JobSettings job;
  job.white_generation_mode = mode;
  return job;
}

TEST(PdfWhiteSourceValidation, EachPageIsProbedOnce) {
  ScriptedInspector inspector;
  validate_original_pdf_white_sources({{"/a.pdf", 0}, {"/a.pdf", 0}, {"/a.pdf", 1}, {"/b.png", 0}},
                                      job_with(WhiteGenerationMode::Auto), {}, inspector.function(), "");
  EXPECT_EQ(inspector.calls, (std::vector<std::pair<std::string, std::uint32_t>>{{"/a.pdf", 0}, {"/a.pdf", 1}, {"/b.png", 0}}));
}

// A page that cannot serve Spot White only stops jobs that print White; a
// page whose White cannot be told from its process colours stops every job.
TEST(PdfWhiteSourceValidation, OnlyJobsThatDependOnTheLayerStop) {
  ScriptedInspector inspector;
  inspector.answer = unsupported(false);
  EXPECT_NO_THROW(validate_original_pdf_white_sources({{"/in/a.pdf", 0}}, job_with(WhiteGenerationMode::None), {},
                                                      inspector.function(), ""));
  EXPECT_NO_THROW(validate_original_pdf_white_sources({{"/in/a.pdf", 0}}, job_with(WhiteGenerationMode::Alpha), {},
                                                      inspector.function(), ""));
  const std::string spot = testing::thrown_text<PdfWhitePreparationError>([&] {
    validate_original_pdf_white_sources({{"/in/a.pdf", 0}}, job_with(WhiteGenerationMode::SpotOnly), {},
                                        inspector.function(), "");
  });
  EXPECT_EQ(spot, "Cannot prepare the White layer for 'a.pdf', page 1. " +
                      pdf_spot_white_requirement_error(PdfSpotWhiteStatus::unsupported, "shading with White"));

  inspector.answer = unsupported(true);
  const std::string inseparable = testing::thrown_text<PdfWhitePreparationError>([&] {
    validate_original_pdf_white_sources({{"/in/a.pdf", 4}}, job_with(WhiteGenerationMode::None), {},
                                        inspector.function(), "");
  });
  EXPECT_EQ(inseparable, "Cannot prepare the White layer for 'a.pdf', page 5. " +
                             pdf_process_separation_error("shading with White"));
}

TEST(PdfWhiteSourceValidation, TemplateTakesFilePageAndTheProbesDetail) {
  ScriptedInspector inspector;
  inspector.answer = unsupported(true);
  const std::string text = testing::thrown_text<PdfWhitePreparationError>([&] {
    validate_original_pdf_white_sources({{"/in/x.pdf", 2}}, job_with(WhiteGenerationMode::Auto), {},
                                        inspector.function(), "{file} p{page}: {detail}");
  });
  EXPECT_EQ(text, "x.pdf p3: shading with White");
}

TEST(PdfWhiteSourceValidation, CancellationIsCheckedBeforeAndAfterEachProbe) {
  ScriptedInspector inspector;
  bool cancel = true;
  const auto cancelled = [&] { return cancel; };
  EXPECT_THROW(validate_original_pdf_white_sources({{"/a.pdf", 0}}, JobSettings{}, cancelled, inspector.function(), ""),
               RipCancelledError);
  EXPECT_TRUE(inspector.calls.empty());

  cancel = false;
  const PdfWhiteInspector cancel_while_probing = [&](const std::string&, std::uint32_t) {
    cancel = true;
    return PdfSpotWhiteSupport{};
  };
  int probes = 0;
  const PdfWhiteInspector counted = [&](const std::string& path, std::uint32_t page) {
    ++probes;
    return cancel_while_probing(path, page);
  };
  EXPECT_EQ(testing::thrown_text<RipCancelledError>([&] {
              validate_original_pdf_white_sources({{"/a.pdf", 0}, {"/b.pdf", 0}}, JobSettings{}, cancelled, counted, "");
            }),
            "RIP cancelled");
  EXPECT_EQ(probes, 1);
}

TEST(PdfWhitePreflightMessage, EveryPlaceholderReplacedOtherBracesKept) {
  EXPECT_EQ(format_pdf_white_preflight_message("{file}/{page}/{detail}/{other}/{page}", "a.pdf", 2, "d"),
            "a.pdf/3/d/{other}/3");
  EXPECT_EQ(format_pdf_white_preflight_message("{file}", "{page}", 0, ""), "{page}");
  EXPECT_EQ(format_pdf_white_preflight_message("{page}", "", 0xFFFFFFFFu, ""), "4294967296");
  EXPECT_EQ(format_pdf_white_preflight_message("", "a", 0, "d"), "");
}

TEST(MissingRipSource, FirstAbsentSourceIsNamed) {
  testing::TempDir dir;
  const std::string present = (dir.path() / "present.png").string();
  testing::write_file(present, "x");
  Sheet sheet;
  PlacedItem first;
  first.source_path = present;
  PlacedItem second;
  second.source_path = (dir.path() / "deleted.png").string();
  sheet.items = {first, second};
  EXPECT_EQ(first_missing_rip_source_path("", {sheet}), second.source_path);
  EXPECT_EQ(first_missing_rip_source_path((dir.path() / "gone.png").string(), {sheet}),
            (dir.path() / "gone.png").string());
  EXPECT_EQ(first_missing_rip_source_path(present + "/below.png", {}), present + "/below.png");  // not a folder
  // A path the file system cannot even look at counts as present.
  const std::string unreadable = (dir.path() / std::string(300, 'n')).string() + "/a.png";
  EXPECT_EQ(first_missing_rip_source_path(unreadable, {}), std::nullopt);
  EXPECT_EQ(first_missing_rip_source_path(present, {}), std::nullopt);
}

TEST(VendorSettingsErrorText, EnglishTextPassesUnchanged) {
  EXPECT_EQ(tavik_settings_error_text(std::runtime_error("Tavik settings: media too wide"), UiLanguage::English),
            "Tavik settings: media too wide");
}

}  // namespace
}  // namespace dtf::gui::runtime
