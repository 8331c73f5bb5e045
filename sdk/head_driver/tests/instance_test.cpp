// The plug-in instance: the spool type it settles on, the thumbnails it
// splits from a container and joins for the printer, the paper size it
// writes back into the caller's page, and repeat printing where the print
// mode does not offer it.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/instance/corvo_handle.h"
#include "sdk/head_driver/interface/tvhd_api.h"
#include "sdk/head_driver/tests/plugin_test_support.h"
#include "sdk/resgen/print_mode_index.h"

namespace {

using dtf::sdk_resgen::PrintModeIndexSpec;
using plugin_test::Spool;

// The generated index with the spool-type list replaced (or left out), the
// default spool type unset, and repeat printing on or off.
std::vector<uint8_t> index_with(std::optional<std::vector<int32_t>> spool_types, int32_t repeat = 1) {
  PrintModeIndexSpec spec = dtf::sdk_resgen::synthetic_print_mode_index(dtf::sdk_resgen::Series::ru54);
  std::vector<dtf::sdk_resgen::ParamSpec> kept;
  for (auto& p : spec.params) {
    if (p.id == 303) {
      if (!spool_types) continue;
      p.default_values = *spool_types;
    }
    if (p.id == 308) p.default_values = std::vector<int32_t>{-1};
    if (p.id == 288) p.default_values = std::vector<int32_t>{repeat};
    kept.push_back(p);
  }
  spec.params = kept;
  // Paper size 7 is 8 × 4 inches.
  spec.convert_tables.push_back({{9, {{783, {7}}}, {{784, {2880}}, {785, {1440}}}}});
  return dtf::sdk_resgen::encode_tdff_document(dtf::sdk_resgen::build_print_mode_index(spec), 0);
}

// A folder with that index and a modules.ini that names no default spool
// type.
class Folder {
 public:
  explicit Folder(const std::vector<uint8_t>& index) {
    sdk_test::write_bytes(dir_ / "pm.tdf", index);
    dtf::sdk_resgen::TdffNode root;
    root.text(PMI_TAG_SIGNATURE, "JAR");
    sdk_test::write_bytes(dir_ / "halftone.tdf", dtf::sdk_resgen::encode_tdff_document(root, 0));
    ini_ = (dir_ / "modules.ini").string();
    sdk_test::write_text(ini_, "CR=" + plugin_test::bin("TVHD_CM54.bin") + "\nPM=" + (dir_ / "pm.tdf").string() +
                                   "\nHT=" + plugin_test::bin("libtvhd_stub_halftone.so") +
                                   "\nHR=" + (dir_ / "halftone.tdf").string() + "\n");
  }
  char* ini() { return ini_.data(); }

 private:
  sdk_test::TempDir dir_;
  std::string ini_;
};

// The spool type an instance settles on, or the creation's result as a
// negative number.
int64_t settled(const std::vector<uint8_t>& index, int type) {
  Folder folder(index);
  Spool spool;
  void* handle = nullptr;
  void* callback = type == 2 || type == 3 ? reinterpret_cast<void*>(&Spool::Planes) : reinterpret_cast<void*>(&Spool::Data);
  const int code = type == -1 ? tvhd_api::CreateInstance(TvhdSeries::RU54, &handle, folder.ini(), &Spool::Data, &spool)
                              : tvhd_api::CreateInstance2(TvhdSeries::RU54, &handle, folder.ini(), type, callback,
                                                          &spool);
  if (code != 0) return -static_cast<int64_t>(code);
  const int64_t result = static_cast<CCorvoHandle*>(handle)->GetSpoolType();
  tvhd_api::DeleteInstance(handle);
  return result;
}

TEST(SpoolType, WithoutARequestTheFileOutputOfTheListIsChosen) {
  EXPECT_EQ(settled(index_with(std::vector<int32_t>{0, 6}), -1), 6);
  EXPECT_EQ(settled(index_with(std::vector<int32_t>{5, 0}), -1), 5);
  // No file output in the list: the data callback.
  EXPECT_EQ(settled(index_with(std::vector<int32_t>{0, 1}), -1), 0);
}

TEST(SpoolType, RequestsMustBeListed) {
  EXPECT_EQ(settled(index_with(std::vector<int32_t>{0, 1}), 1), 1);
  EXPECT_EQ(settled(index_with(std::vector<int32_t>{0, 1}), 4), -0x03000000);
  EXPECT_EQ(settled(index_with(std::vector<int32_t>{0, 1}), -2), -0x03000000);
}

TEST(SpoolType, WithoutAListOnlyTheFourCallbackTypes) {
  EXPECT_EQ(settled(index_with(std::nullopt), -1), 0);
  EXPECT_EQ(settled(index_with(std::nullopt), 3), 3);
  EXPECT_EQ(settled(index_with(std::nullopt), 4), -0x03000000);
  EXPECT_EQ(settled(index_with(std::nullopt), -2), -0x03000000);
}

class Instance : public ::testing::Test {
 protected:
  explicit Instance(int32_t repeat = 1) : folder_(index_with(std::vector<int32_t>{0, 1, 2, 3}, repeat)) {}
  void SetUp() override {
    ASSERT_EQ(tvhd_api::CreateInstance2(TvhdSeries::RU54, &handle_, folder_.ini(), 0,
                                        reinterpret_cast<void*>(&Spool::Data), &spool_),
              0);
  }
  void TearDown() override {
    if (handle_ != nullptr) tvhd_api::DeleteInstance(handle_);
  }
  int StartPage() { return tvhd_api::StartPage(handle_, &page_.base, 1, &page_.image, 1, &page_.convert); }
  void SetBytes(int32_t id, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> copy = bytes;
    ASSERT_EQ(tvhd_api::PrvSetValue(handle_, id, copy.data(), static_cast<int>(copy.size())), 0) << id;
  }
  std::vector<uint8_t> Bytes(int32_t id) {
    std::vector<uint8_t> buffer(256);
    int count = static_cast<int>(buffer.size());
    if (tvhd_api::PrvGetValue(handle_, id, buffer.data(), &count) != 0 || count < 0) return {};
    buffer.resize(static_cast<size_t>(count));
    return buffer;
  }

  Folder folder_;
  Spool spool_;
  void* handle_ = nullptr;
  plugin_test::Page page_;
};

// A container record: kind byte, three bytes, a little-endian length.
std::vector<uint8_t> record(uint8_t kind, uint32_t length, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> r{kind, 0, 0, 0};
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(length >> (8 * i)));
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

TEST_F(Instance, ThumbnailContainerIsSplitByKind) {
  const std::vector<uint8_t> data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<uint8_t> container = record(2, 10, data);
  ASSERT_EQ(container.size(), 18u);
  SetBytes(1297, container);
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  ASSERT_EQ(StartPage(), 0);
  EXPECT_EQ(Bytes(1076), data);
  EXPECT_TRUE(Bytes(1072).empty());
}

TEST_F(Instance, TwoThumbnailRecords) {
  // The second record's kind sits four bytes after the first record's data.
  std::vector<uint8_t> container = record(1, 3, {7, 8, 9});
  container.insert(container.end(), 4, 0);
  const std::vector<uint8_t> second = record(2, 2, {4, 5});
  container.insert(container.end(), second.begin(), second.end());
  SetBytes(1297, container);
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  ASSERT_EQ(StartPage(), 0);
  EXPECT_EQ(Bytes(1072), (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(Bytes(1076), (std::vector<uint8_t>{4, 5}));
}

TEST_F(Instance, ThumbnailLengthsPastTheContainerAreNotRead) {
  std::vector<uint8_t> container = record(2, 0x7FFFFFFF, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  SetBytes(1297, container);
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  ASSERT_EQ(StartPage(), 0);
  EXPECT_TRUE(Bytes(1076).empty());
  ASSERT_EQ(tvhd_api::EndPage(handle_, 1), 0);
  // A length that wraps 32 bits, and one that passes the end by one byte.
  SetBytes(1297, record(2, 0xFFFFFFF8u, {1, 2}));
  ASSERT_EQ(StartPage(), 0);
  EXPECT_TRUE(Bytes(1076).empty());
  ASSERT_EQ(tvhd_api::EndPage(handle_, 1), 0);
  SetBytes(1297, record(2, 3, {1, 2}));
  ASSERT_EQ(StartPage(), 0);
  EXPECT_TRUE(Bytes(1076).empty());
  // A container too short for its first length.
  ASSERT_EQ(tvhd_api::EndPage(handle_, 1), 0);
  SetBytes(1297, {2, 0, 0, 0, 1});
  ASSERT_EQ(StartPage(), 0);
  EXPECT_TRUE(Bytes(1076).empty());
}

TEST_F(Instance, JpegContainerIsTheFirstThumbnail) {
  SetBytes(1297, {0xFF, 0xD8, 0xFF, 0xE0});
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  ASSERT_EQ(StartPage(), 0);
  EXPECT_EQ(Bytes(1072), (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0}));
}

TEST_F(Instance, ApplicationThumbnailsAreJoined) {
  SetBytes(1077, {1, 2, 3});
  SetBytes(1078, {4, 5});
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  ASSERT_EQ(StartPage(), 0);
  EXPECT_EQ(Bytes(1076), (std::vector<uint8_t>{3, 0, 0, 0, 1, 2, 3, 4, 5}));
}

TEST_F(Instance, PaperSizeIsWrittenBackIntoThePage) {
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  // A size given stays.
  page_.base.paper_size_x = 12345;
  page_.base.paper_size_y = 6789;
  ASSERT_EQ(StartPage(), 0);
  EXPECT_EQ(page_.base.paper_size_x, 12345);
  EXPECT_EQ(page_.base.paper_size_y, 6789);
  ASSERT_EQ(tvhd_api::EndPage(handle_, 1), 0);
  // A size id alone: the page gets the size it stands for, in paper units.
  page_.base.paper_size_id = 7;
  page_.base.paper_size_x = 0;
  page_.base.paper_size_y = 0;
  ASSERT_EQ(StartPage(), 0);
  EXPECT_EQ(page_.base.paper_size_x, 2880);
  EXPECT_EQ(page_.base.paper_size_y, 1440);
  int x = 0;
  int count = 1;
  ASSERT_EQ(tvhd_api::PrvGetValue(handle_, 784, &x, &count), 0);
  EXPECT_EQ(x, 2880);
}

class WithoutRepeat : public Instance {
 protected:
  WithoutRepeat() : Instance(0) {}
};

TEST_F(WithoutRepeat, RepeatModeIsRefusedAndNothingChanges) {
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  EXPECT_EQ(tvhd_api::StartRepeatMode(handle_), 0x01000000);
  // Still a plain job: repeating is refused, pages and the job end are not.
  EXPECT_EQ(tvhd_api::DoRepeat(handle_), 0x01000000);
  EXPECT_EQ(tvhd_api::EndRepeatMode(handle_), 0x01000000);
  ASSERT_EQ(StartPage(), 0);
  ASSERT_EQ(tvhd_api::EndPage(handle_, 1), 0);
  int active = -1;
  int count = 1;
  ASSERT_EQ(tvhd_api::PrvGetValue(handle_, 795, &active, &count), 0);
  EXPECT_EQ(active, 0);
  EXPECT_EQ(tvhd_api::EndJob(handle_), 0);
}

}  // namespace
