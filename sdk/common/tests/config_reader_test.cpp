#include <string>

#include <gtest/gtest.h>

#include "sdk/common/config_reader.h"
#include "sdk/common/tests/sdk_test_support.h"

namespace {

using sdk_test::TempDir;

std::string lookup(const std::string& text, const char* key, const char* section = "") {
  TempDir dir;
  const std::string path = (dir / "modules.ini").string();
  sdk_test::write_text(path, text);
  char value[1025] = {};
  const int32_t n = CConfigurationFileReader::GetConfigurationString(path.c_str(), section, key, value, 1024, "<none>");
  return n == 0 && std::string(value) == "" ? "" : std::string(value);
}

struct SyntaxCase {
  const char* name;
  const char* text;
  const char* key;
  const char* value;  // "<none>" when the key is not found
};

void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.name; }

class IniSyntax : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(IniSyntax, FindsTheValue) {
  const SyntaxCase& c = GetParam();
  EXPECT_EQ(lookup(c.text, c.key), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IniSyntax,
    ::testing::Values(
        SyntaxCase{"LastLineWithoutLineEnd", "A=1\nPM=/a/b.tdf", "PM", "/a/b.tdf"},
        SyntaxCase{"CrLfLineEnds", "A=1\r\nPM=/x.tdf\r\n", "PM", "/x.tdf"},
        SyntaxCase{"CrOnlyLineEnds", "A=1\rPM=/y.tdf\r", "PM", "/y.tdf"},
        SyntaxCase{"BlanksAndComment", "PM = /a/b.tdf    // main index\n", "PM", "/a/b.tdf"},
        SyntaxCase{"ValueHoldsEquals", "A=B=C\n", "A", "B=C"},
        SyntaxCase{"LeadingEqualsIsKeyless", "=A\n", "", "<none>"},
        SyntaxCase{"EmptyValue", "K=\n", "K", ""},
        SyntaxCase{"OneCharacterLineIgnored", "K\nK=2\n", "K", "2"},
        SyntaxCase{"FirstOfTwoCounts", "K=1\nK=2\n", "K", "1"},
        SyntaxCase{"OtherSectionHidesKeys", "[other]\nPM=/z.tdf\n", "PM", "<none>"},
        SyntaxCase{"EmptyHeaderReopensUnnamedSection", "[other]\nX=1\n[]\nPM=/z.tdf\n", "PM", "/z.tdf"},
        SyntaxCase{"HeaderBeforeKeyTest", "PM=[a]\nPM=/q.tdf\n", "PM", "<none>"},
        SyntaxCase{"ReversedBracketsAreNoHeader", "][a\nPM=/r.tdf\n", "PM", "/r.tdf"},
        SyntaxCase{"BlankOnlyLineKept", "   \t \nPM=/s.tdf\n", "PM", "/s.tdf"}),
    [](const auto& info) { return info.param.name; });

TEST(IniReader, AnOverlongLineEndsTheReading) {
  const std::string line(1024, 'x');
  const std::string text = "ABOVE=1\n" + line + "\nBELOW=2\n";
  EXPECT_EQ(lookup(text, "ABOVE"), "1");
  EXPECT_EQ(lookup(text, "BELOW"), "<none>");
  // 1023 characters are still a line.
  const std::string longest = "K=" + std::string(1021, 'v');
  EXPECT_EQ(lookup(longest + "\nAFTER=3\n", "AFTER"), "3");
}

TEST(IniReader, SectionsAndKeylessLinesAreRecorded) {
  TempDir dir;
  const std::string path = (dir / "f.ini").string();
  sdk_test::write_text(path, "x[name]y\nplain line\nK=v\n");
  CConfigurationFileReader reader;
  ASSERT_EQ(reader.Load(path.c_str()), 0);
  ASSERT_EQ(reader.Sections().size(), 2u);
  EXPECT_EQ(reader.Sections()[1].GetName(), "name");
  ASSERT_EQ(reader.KeylessItems().size(), 1u);
  EXPECT_EQ(reader.KeylessItems()[0].GetKey(), "NOKEY0");
  EXPECT_EQ(reader.KeylessItems()[0].GetValue(), "plain line");
  ASSERT_NE(reader.FindItemInfo("name", "K"), nullptr);
  EXPECT_EQ(reader.FindItemInfo(nullptr, "K"), nullptr);
}

TEST(IniReader, LoadFailures) {
  CConfigurationFileReader reader;
  EXPECT_EQ(reader.Load(nullptr), 0x4000000);
  EXPECT_EQ(reader.Load("/no/such/file.ini"), 0x6000000);
}

TEST(IniReader, IntegersTakeTheDefaultWhenEmptyOrMissing) {
  TempDir dir;
  const std::string path = (dir / "m.ini").string();
  sdk_test::write_text(path, "LogLevel=-5\nHT_ThreadNum=abc\nEmpty=\nSpaced= 12x\n");
  EXPECT_EQ(CConfigurationFileReader::GetConfigurationInt(path.c_str(), "", "LogLevel", -1), -5);
  EXPECT_EQ(CConfigurationFileReader::GetConfigurationInt(path.c_str(), "", "HT_ThreadNum", -1), 0);
  EXPECT_EQ(CConfigurationFileReader::GetConfigurationInt(path.c_str(), "", "Empty", -1), -1);
  EXPECT_EQ(CConfigurationFileReader::GetConfigurationInt(path.c_str(), "", "Spaced", -1), 12);
  EXPECT_EQ(CConfigurationFileReader::GetConfigurationInt(path.c_str(), "", "Missing", 7), 7);
  EXPECT_EQ(CConfigurationFileReader::GetConfigurationInt("/no/file", "", "LogLevel", 9), 9);
}

TEST(IniReader, StringCopiesAtMostTheCapacity) {
  TempDir dir;
  const std::string path = (dir / "m.ini").string();
  sdk_test::write_text(path, "K=abcdef\n");
  char value[4] = {};
  EXPECT_EQ(CConfigurationFileReader::GetConfigurationString(path.c_str(), "", "K", value, 3, ""), 3);
  EXPECT_STREQ(value, "abc");
  EXPECT_EQ(CConfigurationFileReader::GetConfigurationString(path.c_str(), "", "K", value, 0, ""), 0);
  EXPECT_EQ(CConfigurationFileReader::GetConfigurationString(path.c_str(), "", nullptr, value, 3, ""), 0);
}

struct FullPathCase {
  const char* name;
  const char* value;
  const char* expected;
};

void PrintTo(const FullPathCase& c, std::ostream* os) { *os << c.value; }

class IniFullPath : public ::testing::TestWithParam<FullPathCase> {};

// Paths in modules.ini resolve against the ini file's own folder.
TEST_P(IniFullPath, ResolvesAgainstTheIniFolder) {
  const FullPathCase& c = GetParam();
  TempDir dir;
  const std::string folder = (dir / "abc").string();
  std::filesystem::create_directories(folder);
  const std::string ini = folder + "/modules.ini";
  sdk_test::write_text(ini, std::string("PM=") + c.value + "\n");
  char path[1024] = {};
  CConfigurationFileReader::GetConfigurationFullPath(ini.c_str(), "", "PM", path, 1023, "");
  std::string expected = c.expected;
  const std::string marker = "<dir>";
  if (expected.rfind(marker, 0) == 0) expected = dir.str() + expected.substr(marker.size());
  EXPECT_EQ(std::string(path), expected);
}

INSTANTIATE_TEST_SUITE_P(Values, IniFullPath,
                         ::testing::Values(FullPathCase{"DotSlash", "./x.tdf", "<dir>/abc/x.tdf"},
                                           FullPathCase{"DotDot", "../x.tdf", "<dir>/x.tdf"},
                                           FullPathCase{"QuotedAbsolute", "\"/opt/x.tdf\"", "/opt/x.tdf"},
                                           FullPathCase{"BareName", "x.tdf", "x.tdf"},
                                           FullPathCase{"Absolute", "/a/b.tdf", "/a/b.tdf"}),
                         [](const auto& info) { return info.param.name; });

TEST(IniFullPath, ClimbsNoHigherThanTheFirstComponent) {
  TempDir dir;
  // An ini path needs no file for the climbing rule: /tmp/x/modules.ini.
  const std::string ini = (dir / "modules.ini").string();
  sdk_test::write_text(ini, "A=../a.bin\nB=../../a.bin\nC=../../../../../../../../a.bin\n");
  char path[1024] = {};
  // The temporary folder sits two or more levels below the root, so one
  // level up is its parent, and many levels up stop at the first component.
  CConfigurationFileReader::GetConfigurationFullPath(ini.c_str(), "", "A", path, 1023, "");
  EXPECT_EQ(std::string(path), dir.path().parent_path().string() + "/a.bin");
  CConfigurationFileReader::GetConfigurationFullPath(ini.c_str(), "", "C", path, 1023, "");
  const std::string first = "/" + (*std::next(dir.path().begin())).string() + "/a.bin";
  EXPECT_EQ(std::string(path), first);
}

TEST(IniFullPath, TooLongResultCountsAsMissing) {
  TempDir dir;
  const std::string ini = (dir / "modules.ini").string();
  sdk_test::write_text(ini, "PM=./" + std::string(40, 'n') + "\n");
  char path[32] = {};
  EXPECT_EQ(CConfigurationFileReader::GetConfigurationFullPath(ini.c_str(), "", "PM", path, 31, ""), 0);
  EXPECT_STREQ(path, "");
}

}  // namespace
