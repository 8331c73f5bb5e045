#include "nesting/output_naming/gang_sheet_titles.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

GangSheetSequenceRequest request_in(const std::filesystem::path& dir, std::uint32_t highest = 0) {
  return {dir.string(), "2026-03-15", "03.15", highest};
}

std::string read(const std::filesystem::path& path) { return testing::read_file(path); }

TEST(GangSheetTitles, FirstOfTheDayIsOneAndItsReservationIsWritten) {
  testing::TempDir dir;
  const GangSheetSequenceResult result = reserve_next_gang_sheet_title(request_in(dir.path()));
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.title, "GangSheet 03.15 - 1");
  EXPECT_EQ(result.ordinal, 1u);
  EXPECT_EQ(read(dir.path() / "2026-03-15" / "1.reservation"),
            "{\n  \"schema_version\": 1,\n  \"local_date\": \"2026-03-15\",\n  \"ordinal\": 1\n}\n");
  EXPECT_EQ(reserve_next_gang_sheet_title(request_in(dir.path())).ordinal, 2u);
}

TEST(GangSheetTitles, NextNumberIsAboveEveryReservationAndTheCallersHighest) {
  testing::TempDir dir;
  const std::filesystem::path day = dir.path() / "2026-03-15";
  std::filesystem::create_directories(day / "9.reservation.d");  // not a reservation name
  for (const char* name : {"1.reservation", "2.reservation", "007.reservation", "x.reservation", "0.reservation",
                           ".reservation", "99999999999.reservation"}) {
    testing::write_file(day / name, "");
  }
  EXPECT_EQ(reserve_next_gang_sheet_title(request_in(dir.path())).ordinal, 8u);
  EXPECT_EQ(reserve_next_gang_sheet_title(request_in(dir.path(), 10)).ordinal, 11u);
  EXPECT_EQ(reserve_next_gang_sheet_title(request_in(dir.path(), 4294967295u)).error,
            "GangSheet sequence exhausted for this day.");
}

TEST(GangSheetTitles, RefusesBadRequests) {
  testing::TempDir dir;
  EXPECT_EQ(reserve_next_gang_sheet_title({"", "2026-03-15", "03.15", 0}).error,
            "GangSheet sequence state path is empty.");
  EXPECT_EQ(reserve_next_gang_sheet_title({dir.path().string(), "2026-3-15", "03.15", 0}).error,
            "GangSheet sequence local date is invalid.");
  EXPECT_EQ(reserve_next_gang_sheet_title({dir.path().string(), "2026-03-15", "3.15", 0}).error,
            "GangSheet sequence local date is invalid.");
  EXPECT_EQ(reserve_next_gang_sheet_title({dir.path().string(), "", "", 0}).error,
            "GangSheet sequence local date is invalid.");
  testing::write_file(dir.path() / "file", "");
  const GangSheetSequenceResult blocked = reserve_next_gang_sheet_title({(dir.path() / "file").string(),
                                                                         "2026-03-15", "03.15", 0});
  EXPECT_FALSE(blocked.ok);
  EXPECT_EQ(blocked.error.rfind("Cannot create GangSheet sequence directory: ", 0), 0u) << blocked.error;
}

// Reservations made at once never share a number.
TEST(GangSheetTitles, ConcurrentReservationsStayApart) {
  testing::TempDir dir;
  std::vector<std::uint32_t> numbers(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    threads.emplace_back([&, i] { numbers[i] = reserve_next_gang_sheet_title(request_in(dir.path())).ordinal; });
  }
  for (auto& t : threads) t.join();
  std::sort(numbers.begin(), numbers.end());
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1);
}

TEST(GangSheetTitles, OrdinalOfATitle) {
  struct Case {
    const char* title;
    std::optional<std::uint32_t> ordinal;
  };
  for (const Case& c : {Case{"GangSheet 03.15 - 12", 12u}, Case{"GangSheet 03.15 - 007", 7u},
                        Case{"GangSheet 03.15 - 0", std::nullopt}, Case{"GangSheet 03.15 - ", std::nullopt},
                        Case{"GangSheet 03.15 - 12a", std::nullopt}, Case{"Copy of GangSheet 03.15 - 2", std::nullopt},
                        Case{"GangSheet 03.14 - 3", std::nullopt},
                        Case{"GangSheet 03.15 - 4294967296", std::nullopt}}) {
    EXPECT_EQ(gang_sheet_ordinal_for_title(c.title, "03.15"), c.ordinal) << c.title;
  }
}

TEST(GangSheetTitles, BothDayTextsNameTheSameDay) {
  const GangSheetDate date = local_gang_sheet_date(std::chrono::system_clock::now());
  ASSERT_EQ(date.local_date.size(), 10u);
  ASSERT_EQ(date.title_date.size(), 5u);
  EXPECT_EQ(date.title_date, date.local_date.substr(5, 2) + "." + date.local_date.substr(8, 2));
}

}  // namespace
}  // namespace dtf
