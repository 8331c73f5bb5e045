// The resource manager, the print-mode index and the dither-switch resource.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "sdk/halftone/resources/parsers/dither_switch_parser.h"
#include "sdk/halftone/resources/parsers/index_parser.h"
#include "sdk/halftone/resources/tests/halftone_test_support.h"
#include "sdk/resgen/halftone_blocks.h"

namespace {

using halftone_test::Bytes;
using halftone_test::EngineMemory;
using halftone_test::FakeHost;
namespace gen = dtf::sdk_resgen;

gen::IndexTextSpec small_index() {
  gen::IndexTextSpec spec;
  spec.columns = {"CMM-ID", "INK-ID", "CorrectExe-ID", "SMB-ID", "cSMB-ID", "mSMB-ID", "ink_set", "Micro",
                  "Halftone", "media",  "H-RES",         "V-RES",  "DocType", "subType", "OUT_BIT"};
  spec.rows = {{"007", "-3", "-", "-", "11", "12", "4", "MW", "Dither", "Glossy", "720", "720", "Photo", "0", "2"}};
  spec.halftones = {"Dither", "ED"};
  spec.first_media = 3;
  spec.media = {"Plain", "Glossy"};
  spec.doc_types_a = {"Auto", "Photo"};
  spec.doc_types_b = {"Photo", "Auto"};
  return spec;
}

IndexResParser* parse(const std::string& text, MemMgr* memory) {
  return Rsc_CreateIndexResParser(text.c_str(), static_cast<uint32_t>(text.size() + 1), memory, QRT_Strcmp,
                                  QRT_Strcpy, QRT_Atoi, QRT_Strlen);
}

}  // namespace

TEST(ResourceManager, CachesByNumberCopiesPlainBlocksAndGivesTheHostItsBytesBack) {
  EngineMemory memory;
  FakeHost host({{5, Bytes{'a', 'b', 'c'}}, {6, halftone_test::compress(Bytes(500, 'z'))}});
  RscResMgr* manager = host.manager(memory.manager);
  ASSERT_NE(manager, nullptr);
  uint32_t size = 0;
  const uint8_t* plain = Rsc_GetResource(manager, 5, 3, &size);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(host.outstanding, 0) << "the host's bytes go back at once";
  EXPECT_EQ(plain[3], 0) << "zero bytes follow a copied block";
  EXPECT_EQ(Rsc_GetResource(manager, 5, 9, &size), plain) << "any kind, same bytes";
  EXPECT_EQ(host.gets, 1);
  const uint8_t* decoded = Rsc_GetResource(manager, 6, 1, &size);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(size, 500u);
  EXPECT_EQ(Bytes(decoded, decoded + 500), Bytes(500, 'z'));
  EXPECT_EQ(Rsc_GetResource(manager, 7, 1), nullptr);
  EXPECT_EQ(Rsc_GetResource(manager, 7, 1), nullptr);
  EXPECT_EQ(host.gets, 4) << "a missing resource leaves no node behind";
  EXPECT_EQ(Rsc_DeleteResMgr(manager), 0);
  EXPECT_EQ(Rsc_DeleteResMgr(nullptr), RSC_RESMGR_ERR_NULL);
}

TEST(PrintModeIndex, FieldsColumnsAndMediaNumbers) {
  EngineMemory memory;
  IndexResParser* parser = parse(gen::encode_index_text(small_index()), memory.manager);
  ASSERT_NE(parser, nullptr);
  ASSERT_EQ(parser->count, 1);
  const IndexEntry& e = parser->entries[0];
  EXPECT_EQ(e.cmmId, 7) << "leading zeros";
  EXPECT_EQ(e.inkId, -1) << "a minus sign is no number";
  EXPECT_EQ(e.mediaIndex, 4);
  EXPECT_EQ(e.halftoneIndex, 0);
  EXPECT_EQ(e.docTypeIndexA, 1);
  EXPECT_EQ(e.docTypeIndexB, 0);
  EXPECT_STREQ(e.inkSet, "4");

  IndexSearchResult found{};
  EXPECT_EQ(Rsc_SearchPrintMode(parser, 1, 4, 1, 0, 0, 720, 720, 2, 1, &found), 1);
  EXPECT_EQ(Rsc_GetIndexData(&found, QRT_Atoi, 4), 11) << "colour SML for colour";
  EXPECT_EQ(Rsc_GetIndexData(&found, QRT_Atoi, 10), 4) << "black ink from the ink-set text";
  EXPECT_EQ(Rsc_SearchPrintMode(parser, 0, 4, 0, 0, 0, 720, 720, 2, 1, &found), 1) << "monochrome uses list B";
  EXPECT_EQ(Rsc_GetIndexData(&found, QRT_Atoi, 4), 12);
  EXPECT_EQ(Rsc_GetIndexData(&found, QRT_Atoi, 8), -1);
  char name[32];
  Rsc_GetIndexString(&found, 9, name, QRT_Strcpy);
  EXPECT_STREQ(name, "MW");
  EXPECT_EQ(Rsc_DeleteIndexResParser(parser, memory.manager), 0);
  EXPECT_EQ(Rsc_DeleteIndexResParser(nullptr, memory.manager), RSC_INDEX_ERR_DELETE);
}

TEST(PrintModeIndex, MediaNumbering) {
  struct Case {
    std::optional<int32_t> first;
    std::vector<std::string> media;
    std::string name;
    int32_t number;
  };
  for (const Case& c : {Case{3, {"Plain", "Glossy"}, "Glossy", 4}, Case{std::nullopt, {"Plain", "Glossy"}, "Glossy", 1},
                        Case{0, {"Plain"}, "0", 0}, Case{0, {"Plain"}, "Plain", 1}}) {
    gen::IndexTextSpec spec = small_index();
    spec.first_media = c.first;
    spec.media = c.media;
    spec.rows[0][9] = c.name;
    EngineMemory memory;
    IndexResParser* parser = parse(gen::encode_index_text(spec), memory.manager);
    ASSERT_NE(parser, nullptr) << c.name;
    EXPECT_EQ(parser->entries[0].mediaIndex, c.number) << c.name;
  }
}

TEST(PrintModeIndex, RefusedTextsRecordTheirDetailCodes) {
  struct Case {
    std::string name;
    std::string text;
    int32_t detail;  // 0: refused without a code
  };
  const std::string good = gen::encode_index_text(small_index());
  std::string lf_only;
  for (char c : good) {
    if (c != '\r') lf_only += c;
  }
  gen::IndexTextSpec digits = small_index();
  digits.marker_digits = "1234567890123456";
  gen::IndexTextSpec both = small_index();
  both.rows[0][1] = "5";
  both.rows[0][2] = "6";
  gen::IndexTextSpec many_lines = small_index();
  many_lines.free_lines.assign(520, "x");
  gen::IndexTextSpec wide = small_index();
  for (int i = 0; i < 60; ++i) wide.columns.push_back("c" + std::to_string(i));
  gen::IndexTextSpec many_media = small_index();
  for (int i = 0; i < 300; ++i) many_media.media.push_back("m" + std::to_string(i));
  gen::IndexTextSpec long_line = small_index();
  long_line.rows[0][7] = std::string(1100, 'x');
  const std::vector<Case> cases = {
      {"line feeds only", lf_only, 0},
      {"a lone carriage return", "x\rY\r\n" + good, 0},
      {"sixteen marker digits", gen::encode_index_text(digits), 0},
      {"both INK-ID and CorrectExe-ID", gen::encode_index_text(both), RSC_INDEX_ERR_INK_AND_CORRECT},
      {"more than 512 line breaks", gen::encode_index_text(many_lines), RSC_INDEX_ERR_LINES},
      {"64 header fields", gen::encode_index_text(wide), RSC_INDEX_ERR_FIELDS},
      {"256 media names", gen::encode_index_text(many_media), RSC_INDEX_ERR_MEDIA},
      {"a line longer than its buffer", gen::encode_index_text(long_line), 0},
      {"no closing marker", good.substr(0, good.find("\r\n//\r\n")) + "\r\n", 0},
      {"last line without CR LF", good.substr(0, good.size() - 2), 0},
  };
  for (const Case& c : cases) {
    EngineMemory memory;
    QRT_CPR_SetErrorInfo(0);
    EXPECT_EQ(parse(c.text, memory.manager), nullptr) << c.name;
    EXPECT_EQ(QRT_GetErrorInfo(nullptr), c.detail) << c.name;
  }
  QRT_CPR_SetErrorInfo(0);
}

TEST(PrintModeIndex, ContinuedBlocksAndLongInkSetNames) {
  std::string text = gen::encode_index_text(small_index());
  // Split the media line "3 Plain Glossy" over two lines with the mark.
  const size_t at = text.find("3 Plain Glossy");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 14, "3 Plain@\r\nGlossy");
  gen::IndexTextSpec spec = small_index();
  spec.rows[0][6] = std::string(32, 'k');
  EngineMemory memory;
  IndexResParser* continued = parse(text, memory.manager);
  ASSERT_NE(continued, nullptr);
  EXPECT_EQ(continued->entries[0].mediaIndex, 4);
  IndexResParser* long_name = parse(gen::encode_index_text(spec), memory.manager);
  ASSERT_NE(long_name, nullptr);
  EXPECT_STREQ(long_name->entries[0].inkSet, "");
}

TEST(PrintModeIndex, SameKeysTwiceAreCounted) {
  gen::IndexTextSpec spec = small_index();
  spec.rows.push_back(spec.rows[0]);
  EngineMemory memory;
  IndexResParser* parser = parse(gen::encode_index_text(spec), memory.manager);
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(Rsc_SearchPrintMode(parser, 1, 4, 1, 0, 0, 720, 720, 2, 1, nullptr), 2);
  EXPECT_EQ(Rsc_SearchPrintMode(parser, 1, 4, 1, 0, 0, 720, 720, 2, 0, nullptr), 0);
}

TEST(DitherSwitch, LayoutsCountsAndBounds) {
  struct Case {
    std::string name;
    Bytes bytes;
    int32_t detail;  // 0: accepted
  };
  std::vector<uint16_t> n32(32, 7);
  Bytes past = gen::encode_dither_switch({1, 2, 3}, 2, 1);
  past[16] = 0xF0;  // the layout-2 offset points past the block
  Bytes short_block = gen::encode_dither_switch({1, 2});
  short_block.pop_back();
  Bytes wrong = gen::encode_dither_switch({1}, 1, 1);
  wrong[7] = 0;
  const std::vector<Case> cases = {
      {"32 entries inline", gen::encode_dither_switch(n32), 0},
      {"33 entries", gen::encode_dither_switch(std::vector<uint16_t>(33, 7)), RSC_DTHSWC_ERR_COUNT},
      {"entries at an offset", gen::encode_dither_switch({4, 5}, 2, 3), 0},
      {"layout 3", gen::encode_dither_switch({4}, 3, 1), RSC_DTHSWC_ERR_LAYOUT},
      {"offset past the end", past, RSC_DTHSWC_ERR_LAYOUT},
      {"count past the end", short_block, RSC_DTHSWC_ERR_LAYOUT},
      {"wrong signature", wrong, RSC_DTHSWC_ERR_SIGNATURE},
  };
  for (const Case& c : cases) {
    EngineMemory memory;
    QRT_CPR_SetErrorInfo(0);
    DthSwcResParser* parser =
        Rsc_CreateDthSwcResParser(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), QRT_Strncmp, memory.manager);
    EXPECT_EQ(parser != nullptr, c.detail == 0) << c.name;
    EXPECT_EQ(QRT_GetErrorInfo(nullptr), c.detail) << c.name;
  }
  EngineMemory memory;
  const Bytes layout2 = gen::encode_dither_switch({400, 401}, 2, 3);
  DthSwcResParser* parser =
      Rsc_CreateDthSwcResParser(layout2.data(), static_cast<uint32_t>(layout2.size()), QRT_Strncmp, memory.manager);
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(Rsc_GetDthSwcResAreaNum(parser), 3);
  EXPECT_EQ(Rsc_GetDthResNo(parser, 1), 401);
  QRT_CPR_SetErrorInfo(0);
  EXPECT_EQ(Rsc_GetDthResNo(parser, 2), -1);
  EXPECT_EQ(QRT_GetErrorInfo(nullptr), RSC_DTHSWC_ERR_INDEX);
  QRT_CPR_SetErrorInfo(0);
  EXPECT_EQ(Rsc_DeleteDthSwcResParser(parser, memory.manager), 0);
}
