#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/foundation/logger.h"

namespace dtf::testing {

// A private folder under the system temporary folder, removed with the test.
class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "zuvra-test-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1); else unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// While it lives, TempDir folders go to a memory-backed file system where
// the machine has one: for tests that write many small files or simulate
// crashes by ending a process (which loses nothing the page cache holds),
// flushes to the device only cost time.
class PreferMemoryBackedTempDirs {
 public:
  PreferMemoryBackedTempDirs() {
    std::error_code ec;
    if (::access("/dev/shm", W_OK) == 0 && std::filesystem::is_directory("/dev/shm", ec)) {
      env_.emplace("TMPDIR", "/dev/shm");
    }
  }

 private:
  std::optional<ScopedEnv> env_;
};

// Collects the lines the logger emits while it lives, from any thread.
class LogCapture {
 public:
  LogCapture() {
    id_ = Logger::instance().add_sink([this](LogLevel, const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~LogCapture() { Logger::instance().remove_sink(id_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Lines that contain `part`.
  std::size_t count(const std::string& part) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  bool has(const std::string& part) const { return count(part) > 0; }
  std::string text() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto& line : lines_) all += line + "\n";
    return all;
  }
  // The text after the time stamp and level of the only line, or "" when
  // there is not exactly one line.
  std::string single_message() const {
    std::lock_guard lock(mutex_);
    if (lines_.size() != 1) return {};
    const auto pos = lines_[0].find("] ");
    return pos == std::string::npos ? lines_[0] : lines_[0].substr(pos + 2);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::uint64_t id_ = 0;
};

// The what() of the `Exception` the call throws, or `none` when it throws
// nothing (other exceptions pass through).
template <typename Exception = std::invalid_argument, typename F>
std::string thrown_text(F&& f, const std::string& none = "(no invalid_argument)") {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return none;
}

// The what() of the standard exception the call throws; "" when none.
template <typename F>
std::string thrown_message(F&& f) {
  return thrown_text<std::exception>(std::forward<F>(f), "");
}

}  // namespace dtf::testing
