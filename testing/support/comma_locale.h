#pragma once

// A numeric locale whose decimal separator is a comma, for tests that prove
// numbers are read and written the same under every locale. An installed
// comma locale is used when there is one; otherwise one is compiled once
// per user with localedef into a private folder and found through
// LOCPATH. The C++ global locale gets a comma numpunct too, so stream-based
// formatting is covered. Everything is restored when the object goes.

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <optional>
#include <string>

namespace dtf::testing {

class ScopedCommaNumericLocale {
 public:
  ScopedCommaNumericLocale() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    previous_ = current != nullptr ? current : "C";
    if (const char* path = std::getenv("LOCPATH")) previous_locpath_ = path;
    previous_global_ = std::locale();
    active_ = try_installed() || try_compiled();
    if (active_) std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  }
  ~ScopedCommaNumericLocale() {
    std::setlocale(LC_NUMERIC, previous_.c_str());
    if (previous_locpath_) {
      ::setenv("LOCPATH", previous_locpath_->c_str(), 1);
    } else {
      ::unsetenv("LOCPATH");
    }
    std::locale::global(previous_global_);
  }
  ScopedCommaNumericLocale(const ScopedCommaNumericLocale&) = delete;
  ScopedCommaNumericLocale& operator=(const ScopedCommaNumericLocale&) = delete;

  bool active() const { return active_; }

 private:
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
  };

  static bool comma_now() {
    const std::lconv* conv = std::localeconv();
    return conv != nullptr && conv->decimal_point != nullptr && std::string(conv->decimal_point) == ",";
  }

  static bool try_installed() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "nl_NL.UTF-8"}) {
      if (std::setlocale(LC_NUMERIC, name) != nullptr && comma_now()) return true;
    }
    return false;
  }

  static bool try_compiled() {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("zuvra-test-locales-" + std::to_string(::getuid()));
    const fs::path compiled = root / "de_DE.UTF-8";
    std::error_code ec;
    if (!fs::exists(compiled / "LC_NUMERIC", ec)) {
      fs::create_directories(root, ec);
      const fs::path staging = root / ("staging-" + std::to_string(::getpid()));
      const std::string command = "localedef -i de_DE -f UTF-8 '" + staging.string() + "' >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0 && !fs::exists(staging / "LC_NUMERIC", ec)) return false;
      fs::rename(staging, compiled, ec);  // another test process may have won; either copy serves
      fs::remove_all(staging, ec);
    }
    ::setenv("LOCPATH", root.c_str(), 1);
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr && comma_now();
  }

  std::string previous_;
  std::optional<std::string> previous_locpath_;
  std::locale previous_global_;
  bool active_ = false;
};

}  // namespace dtf::testing
