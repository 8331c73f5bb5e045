#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dtf {

enum class ExclusiveCreateResult { created = 0, already_exists = 1, failed = 2 };

// A file the process creates under a name nobody else holds and owns until
// it hands the name over with `release_path`: destroying the object before
// then removes the (possibly half-written) file. Streaming writers create
// their staging files through it and publish them with the atomic replace
// or the no-replace publication. No operation throws; failures come back as
// false (or `failed`) with an English error text.
class ExclusiveFile {
 public:
  struct Impl;

  explicit ExclusiveFile(std::string path_utf8);
  ~ExclusiveFile();
  ExclusiveFile(ExclusiveFile&& other) noexcept;
  ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;

  // Creates the path exclusively (0600). Can be attempted once per object.
  // With `unlink_after_create` the name is removed at once and only the
  // descriptor remains (an anonymous spool file).
  ExclusiveCreateResult create(std::string& error, bool unlink_after_create = false);

  bool write_all(const void* data, std::size_t size, std::string& error);
  // Positioned read; does not move the file offset.
  bool read_exact_at(std::uint64_t offset, void* buffer, std::size_t size, std::string& error) const;
  // The open descriptor for a writer that works on descriptors; ownership
  // stays here.
  bool tiff_descriptor(int& descriptor, std::string& error) const;
  bool sync(std::string& error) const;
  bool seek_to_start(std::string& error) const;
  // Closing keeps ownership of the name.
  bool close(std::string& error);

  const std::string& path_utf8() const;
  // Called once the file is published under its final name, so that the
  // destructor keeps it.
  void release_path();

 private:
  void destroy_state() noexcept;
  // False with the error text when there is no state or no open descriptor.
  bool usable(std::string& error) const;

  std::unique_ptr<Impl> impl_;
};

}  // namespace dtf
