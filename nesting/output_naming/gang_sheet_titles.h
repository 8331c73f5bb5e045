#pragma once

// The titles of new gang sheets: "GangSheet " + the day as "%m.%d" + " - "
// + a number that is unique for that day across every run and process of
// the program. Each number is reserved by publishing a file for it in the
// day's folder of a sequence state folder; a number, once reserved, is
// never given out again (a renamed or removed nest does not free it).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace dtf {

struct GangSheetDate {
  std::string local_date;  // "%Y-%m-%d"; names the day's folder
  std::string title_date;  // "%m.%d"; used in titles
};

struct GangSheetSequenceRequest {
  std::string state_dir;  // one folder per day inside it
  std::string local_date;
  std::string title_date;
  std::uint32_t highest_used_ordinal = 0;  // the highest number titles known to the caller use today
};

struct GangSheetSequenceResult {
  bool ok = false;
  std::string title;
  std::uint32_t ordinal = 0;
  std::string error;
};

// Both texts of the local calendar day of the moment, from one conversion;
// both empty when the moment has no local time. Never throws.
GangSheetDate local_gang_sheet_date(std::chrono::system_clock::time_point moment);

// The number of a title "GangSheet <title date> - <digits>" (1..4294967295,
// leading zeros allowed); nothing for any other title. Never throws.
std::optional<std::uint32_t> gang_sheet_ordinal_for_title(const std::string& title, const std::string& title_date);

// Reserves the next number above the caller's highest known one and every
// number already reserved for the day. Never throws.
GangSheetSequenceResult reserve_next_gang_sheet_title(const GangSheetSequenceRequest& request);

}  // namespace dtf
