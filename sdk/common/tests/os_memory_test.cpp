#include <cstring>

#include <gtest/gtest.h>

#include "sdk/common/os_memory.h"
#include "sdk/common/utf16.h"

namespace {

TEST(OsStrings, CopiesAndAppendsNeverPassTheBufferSize) {
  char small[4];
  EXPECT_STREQ(Str_Strcpy(small, sizeof(small), "abcdef"), "abc");
  char text[8] = "ab";
  EXPECT_STREQ(Str_Strcat(text, sizeof(text), "cdefghij"), "abcdefg");
  char formatted[6];
  EXPECT_EQ(Str_Sprintf(formatted, sizeof(formatted), "%s-%d", "id", 12345), 5);
  EXPECT_STREQ(formatted, "id-12");
}

TEST(OsStrings, GetLengthLooksForTheTerminatorWithinTheMaximum) {
  uint32_t length = 99;
  EXPECT_EQ(Str_GetLength("abc", &length, 3), -1);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(Str_GetLength("abc", &length, 4), 0);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(Str_GetLength(nullptr, &length, 4), -1);
}

TEST(OsStrings, AtoiReadsDecimalsAndSaturates) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"42", 42},         {"  -17x", -17},      {"+8", 8},
               {"abc", 0},         {"", 0},              {"99999999999", 2147483647},
               {"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(Str_Atoi(c.text), c.value) << c.text;
  EXPECT_EQ(Str_Atoi(nullptr), 0);
}

TEST(OsMemory, NullAndZeroLengthAreHarmless) {
  EXPECT_EQ(Mem_Alloc(0), nullptr);
  EXPECT_EQ(Mem_Free(nullptr), 0);
  char a[4] = "abc";
  char b[4] = "xyz";
  EXPECT_EQ(Mem_Copy(a, b, 0), nullptr);
  EXPECT_STREQ(a, "abc");
  EXPECT_EQ(Mem_Copy(a, b, 2), a);
  EXPECT_EQ(std::string(a, 3), "xyc");
  unsigned char x[2] = {0x10, 0x01};
  const unsigned char y[2] = {0x01, 0x10};
  Mem_OrCopy(x, y, 2);
  EXPECT_EQ(x[0], 0x11);
  EXPECT_EQ(x[1], 0x11);
  void* block = Mem_Alloc(16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Mem_Free(block), 1);
}

TEST(Utf16, SurrogatePairsAndTruncatedText) {
  std::vector<uint16_t> units;
  EXPECT_EQ(ConvUtf8ToUtf16("A\xF0\x9F\x98\x80", units), 1);
  EXPECT_EQ(units, (std::vector<uint16_t>{0x0041, 0xD83D, 0xDE00}));
  units.clear();
  EXPECT_EQ(ConvUtf8ToUtf16("A\x80", units), 0);
  EXPECT_EQ(units, (std::vector<uint16_t>{0x0041}));
  units.clear();
  EXPECT_EQ(ConvUtf8ToUtf16("", units), 1);
  EXPECT_TRUE(units.empty());
  // A sequence cut by the end of the text gives 0 and reads nothing past it.
  EXPECT_EQ(ConvUtf8ToUtf16("\xE2\x82", units), 0);
  units.clear();
  EXPECT_EQ(ConvUtf8ToUtf16("\xC3\xA9t\xC3", units), 0);
  EXPECT_EQ(units, (std::vector<uint16_t>{0x00E9, 0x0074}));
}

}  // namespace
