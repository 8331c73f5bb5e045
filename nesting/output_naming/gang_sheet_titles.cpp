#include "nesting/output_naming/gang_sheet_titles.h"

#include <cctype>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

#include "platform/files/no_replace_publish.h"

namespace dtf {
namespace {

constexpr std::uint64_t kMaxOrdinal = std::numeric_limits<std::uint32_t>::max();

bool all_digits(const std::string& text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return false;
  }
  return true;
}

// 1..4294967295 from a run of ASCII digits (leading zeros allowed).
std::optional<std::uint32_t> ordinal_of_digits(const std::string& digits) {
  if (digits.empty() || !all_digits(digits, 0, digits.size())) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > kMaxOrdinal) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

bool valid_local_date(const std::string& text) {
  return text.size() == 10 && all_digits(text, 0, 4) && text[4] == '-' && all_digits(text, 5, 7) &&
         text[7] == '-' && all_digits(text, 8, 10);
}

bool valid_title_date(const std::string& text) {
  return text.size() == 5 && all_digits(text, 0, 2) && text[2] == '.' && all_digits(text, 3, 5);
}

std::string reservation_text(const std::string& local_date, std::uint32_t ordinal) {
  return "{\n  \"schema_version\": 1,\n  \"local_date\": \"" + local_date + "\",\n  \"ordinal\": " +
         std::to_string(ordinal) + "\n}\n";
}

GangSheetSequenceResult failure(std::string error) {
  GangSheetSequenceResult result;
  result.error = std::move(error);
  return result;
}

std::mutex& local_time_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

GangSheetDate local_gang_sheet_date(std::chrono::system_clock::time_point moment) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  std::tm calendar{};
  {
    std::lock_guard<std::mutex> lock(local_time_mutex());
    const std::tm* local = std::localtime(&seconds);
    if (local == nullptr) return {};
    calendar = *local;
  }
  char local_date[32] = {};
  char title_date[16] = {};
  if (std::strftime(local_date, sizeof(local_date), "%Y-%m-%d", &calendar) == 0 ||
      std::strftime(title_date, sizeof(title_date), "%m.%d", &calendar) == 0) {
    return {};
  }
  return {local_date, title_date};
}

std::optional<std::uint32_t> gang_sheet_ordinal_for_title(const std::string& title, const std::string& title_date) {
  const std::string prefix = "GangSheet " + title_date + " - ";
  if (title.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return ordinal_of_digits(title.substr(prefix.size()));
}

GangSheetSequenceResult reserve_next_gang_sheet_title(const GangSheetSequenceRequest& request) {
  try {
    if (request.state_dir.empty()) return failure("GangSheet sequence state path is empty.");
    if (!valid_local_date(request.local_date) || !valid_title_date(request.title_date)) {
      return failure("GangSheet sequence local date is invalid.");
    }
    std::filesystem::path day;
    try {
      day = std::filesystem::u8path(request.state_dir) / std::filesystem::u8path(request.local_date);
    } catch (const std::exception& e) {
      const std::string reason = e.what();
      return failure(reason.empty() ? "GangSheet sequence path is invalid."
                                    : "GangSheet sequence path is invalid: " + reason);
    }
    std::error_code error;
    std::filesystem::create_directories(day, error);
    if (error) return failure("Cannot create GangSheet sequence directory: " + error.message());

    std::uint64_t highest = request.highest_used_ordinal;
    std::filesystem::directory_iterator entries(day, error);
    if (error) return failure("Cannot read GangSheet sequence directory: " + error.message());
    static const std::string kSuffix = ".reservation";
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
      if (error) break;
      const std::string name = entries->path().filename().string();
      if (name.size() <= kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
        continue;
      }
      if (const std::optional<std::uint32_t> taken = ordinal_of_digits(name.substr(0, name.size() - kSuffix.size()))) {
        if (*taken > highest) highest = *taken;
      }
    }
    if (error) return failure("Cannot read GangSheet sequence directory: " + error.message());

    FileOpsOptions options;
    options.create_parent_directories = true;
    options.flush_parent_directory = true;
    for (;;) {
      if (highest >= kMaxOrdinal) return failure("GangSheet sequence exhausted for this day.");
      const auto ordinal = static_cast<std::uint32_t>(highest + 1);
      const std::filesystem::path file = day / (std::to_string(ordinal) + kSuffix);
      const FileOpsResult published = fileops_write_text_file_atomic_if_absent_utf8(
          file.string(), reservation_text(request.local_date, ordinal), options);
      if (published.ok) {
        GangSheetSequenceResult result;
        result.ok = true;
        result.ordinal = ordinal;
        result.title = "GangSheet " + request.title_date + " - " + std::to_string(ordinal);
        return result;
      }
      if (published.code == FileOpsErrorCode::already_exists) {
        highest = ordinal;  // someone else took it after the listing
        continue;
      }
      std::string message = "Cannot reserve the next GangSheet number";
      if (!published.message.empty()) message += ": " + published.message;
      return failure(std::move(message));
    }
  } catch (const std::exception& e) {
    return failure(std::string("Cannot reserve the next GangSheet number: ") + e.what());
  } catch (...) {
    return failure("Cannot reserve the next GangSheet number");
  }
}

}  // namespace dtf
