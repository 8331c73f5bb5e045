// The media data model: documents in three formats, plain and attributed
// lookups, freshness on the monotonic clock, and the banks and print modes of
// a media list.

#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sdk/media_service/media_data.h"
#include "sdk/media_service/media_tags.h"
#include "sdk/media_service/tests/sim/mediadesk_sim.h"
#include "sdk/media_service/xml_data.h"

namespace {

using namespace msc;

std::unique_ptr<XmlData> doc(const std::string& text, const std::string& format = ".xml") {
  std::istringstream in(text);
  return std::make_unique<XmlData>(in, text.size(), format);
}

std::string value_or_null(const std::string* value) { return value != nullptr ? *value : "(null)"; }

TEST(MscXmlData, ByteOrderMarkIsDroppedAndFormatsSelectTheReader) {
  const auto xml = doc("\xEF\xBB\xBF<data><Name>x</Name></data>");
  EXPECT_EQ(*xml->GetRawData(), "<data><Name>x</Name></data>");
  EXPECT_EQ(value_or_null(xml->GetData("data.Name")), "x");
  EXPECT_EQ(value_or_null(doc("{\"a\": {\"b\": \"c\"}}", ".json")->GetData("a.b")), "c");
  EXPECT_EQ(value_or_null(doc("[cpb]\nversion=3\n", ".cpb")->GetData("cpb.version")), "3");
  EXPECT_EQ(value_or_null(doc("[s]\nk=v\n", ".ini")->GetData("s.k")), "v");
  // Other letter cases and an empty format read XML.
  EXPECT_THROW(doc("{\"a\": 1}", ".Json"), std::exception);
  EXPECT_EQ(value_or_null(doc("<data><a>1</a></data>", "")->GetData("data.a")), "1");
  EXPECT_THROW(doc("<data><unclosed></data>"), std::exception);
}

TEST(MscXmlData, PlainLookupTakesTheFirstMatchAndIgnoresThePrintMode) {
  const auto xml = doc("<data> <Name xml:lang=\"de\"> first </Name><Name>second</Name><Empty/></data>");
  EXPECT_EQ(value_or_null(xml->GetData("data.Name", "", 5)), "first");
  EXPECT_EQ(value_or_null(xml->GetData("data")), "");
  EXPECT_EQ(xml->GetData("data.Missing"), nullptr);
  EXPECT_TRUE(doc("<?xml version=\"1.0\"?>")->empty());
  EXPECT_EQ(doc("<?xml version=\"1.0\"?>")->GetData("data"), nullptr);
}

TEST(MscXmlData, LanguageChoice) {
  const auto xml = doc(
      "<data><N xml:lang=\"en-US\">english</N><N xml:lang=\"ja-JP\">japanese</N><N xml:lang=\"zh-CN\">simplified</N>"
      "<N xml:lang=\"zh-tw\">traditional</N><N>bare</N></data>");
  struct Case {
    const char* lang;
    const char* value;
  } cases[] = {
      {"ja", "japanese"},     {"JA-xx", "japanese"}, {"zh-TW", "traditional"}, {"zh", "english"},
      {"fr", "english"},      {"en", "english"},     {"EN", "english"},        {"e", "english"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_or_null(xml->GetData("data.N", c.lang, 0)), c.value) << c.lang;
  // Without an English candidate the first one is the last resort.
  const auto other = doc("<data><N xml:lang=\"de\">german</N><N xml:lang=\"it\">italian</N></data>");
  EXPECT_EQ(value_or_null(other->GetData("data.N", "fr", 0)), "german");
  // A single candidate whatever its language.
  EXPECT_EQ(value_or_null(doc("<data><N xml:lang=\"de\">only</N></data>")->GetData("data.N", "ja", 0)), "only");
}

TEST(MscXmlData, RegionAndPrintModeChoice) {
  const auto xml = doc(
      "<data><W region=\"JP\">jp</W><W region=\"US\">us</W>"
      "<ModeInfo><PMI>3x</PMI><Name>wrong</Name></ModeInfo>"
      "<ModeInfo><PMI> 3 </PMI><Name>three</Name><Res><H>600</H></Res></ModeInfo>"
      "<ModeInfo><PMI>3</PMI><Name>second three</Name></ModeInfo>"
      "<ModeInfo><PMI>4</PMI><X><H>1200</H></X></ModeInfo></data>");
  EXPECT_EQ(value_or_null(xml->GetData("data.W", "region", "US", 0)), "us");
  // No variant for WW: the first one answers.
  EXPECT_EQ(value_or_null(xml->GetData("data.W", "region", "WW", 0)), "jp");
  EXPECT_EQ(value_or_null(xml->GetData("data.ModeInfo.Name", "en", 3)), "three");
  EXPECT_EQ(value_or_null(xml->GetData("data.ModeInfo.Name", "en", 0)), "wrong");  // PMI 0: the first ModeInfo
  // The holder of the leaf need not be named like the path says.
  EXPECT_EQ(value_or_null(xml->GetData("data.ModeInfo.Resolution.H", "en", 4)), "1200");
  EXPECT_EQ(xml->GetData("data.ModeInfo.Name", "en", 9), nullptr);
  EXPECT_EQ(doc("<data><a/></data>")->GetData("data.ModeInfo.Name", "en", 1), nullptr);
  EXPECT_EQ(doc("<other/>")->GetData("data.ModeInfo.Name", "en", 1), nullptr);
}

TEST(MscXmlData, FreshnessRunsOnTheMonotonicClock) {
  const auto fresh = doc("<data/>");
  EXPECT_TRUE(fresh->isClean());
  // An invalidation takes effect at once, however young the document.
  fresh->setDirty();
  EXPECT_FALSE(fresh->isClean());
  static_assert(std::is_same_v<PtreeData::Clock, std::chrono::steady_clock>);
}

TEST(MscMediaData, BanksAndPrintModesOfAMediaList) {
  MediaData media;
  media.SetList(doc("<data><count>+5</count><cps><bankNo>2</bankNo><allPmi>3,,5</allPmi></cps>"
                    "<cps><allPmi>9</allPmi></cps><other/><cps><bankNo>abc</bankNo></cps>"
                    "<cps><bankNo>2</bankNo><allPmi>7,</allPmi></cps><cps><bankNo>4</bankNo><allPmi></allPmi></cps></data>"));
  EXPECT_EQ(media.GetBankNo(), (std::vector<int>{2, 0, 2, 4}));
  EXPECT_EQ(media.GetPMI(2), (std::vector<int>{3, 0, 5, 7}));
  EXPECT_TRUE(media.GetPMI(0).empty());
  EXPECT_TRUE(media.GetPMI(4).empty());  // no entry: the list of bank 0
  EXPECT_TRUE(media.GetPMI(77).empty());
}

// A count in the reply only sizes a reservation: a huge or bad one neither
// allocates nor leaves a list without banks.
TEST(MscMediaData, TheCountOfTheReplyIsNeverTrusted) {
  for (const char* count : {"99999999999", "2147483647", "-3", "abc", "", "1e9"}) {
    MediaData media;
    media.SetList(doc(std::string("<data><count>") + count + "</count><cps><bankNo>1</bankNo><allPmi>1,2</allPmi></cps></data>"));
    EXPECT_EQ(media.GetBankNo(), (std::vector<int>{1})) << count;
    EXPECT_EQ(media.GetPMI(1), (std::vector<int>{1, 2})) << count;
    EXPECT_LE(media.GetBankNo().capacity(), 1u) << count;
  }
}

TEST(MscMediaData, DetailsAndStaleness) {
  MediaData media;
  EXPECT_EQ(MediaData::GetDetailURL(2, 1), "bank_2-type_1");
  EXPECT_EQ(MediaData::GetDetailURL(-1, 2), "bank_-1-type_2");
  media.SetDetail(doc("<data><a>1</a></data>"), 2, 1);
  EXPECT_TRUE(media.HasDetails());
  EXPECT_EQ(value_or_null(media.GetDetail(2, 1)->GetData("data.a")), "1");
  media.SetDetail(doc("<data><a>2</a></data>"), 2, 1);
  EXPECT_EQ(value_or_null(media.GetDetail(2, 1)->GetData("data.a")), "2");
  EXPECT_EQ(media.GetDetail(1, 1), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  media.SetList(doc("<data/>"));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  media.SetDirty();
  EXPECT_FALSE(media.GetList()->isClean());
  EXPECT_FALSE(media.GetDetail(2, 1)->isClean());
}

TEST(MscMediaData, SplitString) {
  const auto split = [](const std::string& text) {
    std::vector<std::string> out{"kept"};
    splitString(text, ',', out);
    return out;
  };
  EXPECT_EQ(split("1,2,3"), (std::vector<std::string>{"kept", "1", "2", "3"}));
  EXPECT_EQ(split("1,,3"), (std::vector<std::string>{"kept", "1", "", "3"}));
  EXPECT_EQ(split("1,"), (std::vector<std::string>{"kept", "1"}));
  EXPECT_EQ(split(""), (std::vector<std::string>{"kept"}));
}

TEST(MscMediaTags, TableAndTypes) {
  EXPECT_EQ(OutputTags().size(), 92u);
  for (const int missing : {1, 2, 203, 1003, 1006, 1012, 1020, 2013, 2018, 5000}) {
    EXPECT_EQ(MediaData::GetMediaTag(missing), nullptr) << missing;
  }
  EXPECT_EQ(*MediaData::GetMediaTag(5), "data.Name");
  EXPECT_EQ(*MediaData::GetMediaTag(1015), "data.ModeInfo.Resolution.H");
  EXPECT_EQ(*MediaData::GetMediaTag(1017), "data.ModeInfo.PMI");
  EXPECT_EQ(*MediaData::GetMediaTag(1031), "data.FriendlyName.FN01.PMI");
  EXPECT_EQ(*MediaData::GetMediaTag(2000), "data");
  EXPECT_EQ(MediaData::InfoID2MdxDataID(199), -10);
  EXPECT_EQ(MediaData::InfoID2MdxDataID(200), 1);
  EXPECT_EQ(MediaData::InfoID2MdxDataID(1999), 1);
  EXPECT_EQ(MediaData::InfoID2MdxDataID(2000), 2);
  EXPECT_EQ(*MediaData::GetIccProfileID(1), 1025);
  EXPECT_EQ(*MediaData::GetIccProfileID(23), 1038);
  EXPECT_EQ(MediaData::GetIccProfileID(2), nullptr);
}

TEST(MscMediaTags, SampleDocumentsAnswerTheMainProgramsQuestions) {
  const msc_sim::SimCatalog catalog = msc_sim::SampleCatalog("S1");
  const auto list = doc(catalog.media_list);
  EXPECT_EQ(value_or_null(list->GetData(*MediaData::GetMediaTag(5), "en", 0)), "Printer S1");
  const auto settings = doc(catalog.settings.at({1, 1}));
  EXPECT_EQ(value_or_null(settings->GetData(*MediaData::GetMediaTag(1016), "en", 2)), "1440");
  EXPECT_EQ(value_or_null(settings->GetData(*MediaData::GetMediaTag(1022), "ja", 1)), "\xE3\x83\xA2\xE3\x83\xBC\xE3\x83\x89 1");
  EXPECT_EQ(value_or_null(settings->GetData(*MediaData::GetMediaTag(1021), "en", 2)), "profile_2.icc");
  EXPECT_EQ(value_or_null(settings->GetData(*MediaData::GetMediaTag(1017), "en", 2)), "2");
}

}  // namespace
