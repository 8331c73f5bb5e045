#pragma once

// Out-of-sight writing of one RIP job's outputs: the writers fill a private
// folder ".zuvra-job-<clock>-<serial>" inside the output folder, and
// `publish` then moves each file to its final name, one after another and
// only while that name is free. Nothing that already exists is ever
// replaced; whatever was not published leaves with the staging folder.
// One object per job, used by its worker thread only.

#include <stdexcept>
#include <string>
#include <vector>

namespace dtf {

// A final name was taken (or a move failed) during publication; the message
// names the outputs already published, which stay.
class RipOutputPublicationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RipOutputStaging {
 public:
  // Validates the final paths (at least one, distinct names, all in one
  // folder), creates that folder and a fresh staging folder inside it.
  // Throws std::invalid_argument, std::filesystem::filesystem_error or
  // std::runtime_error with the sentence that says why.
  explicit RipOutputStaging(std::vector<std::string> expected_outputs);
  // Removes the staging folder and what is left in it; never throws.
  ~RipOutputStaging();
  RipOutputStaging(const RipOutputStaging&) = delete;
  RipOutputStaging& operator=(const RipOutputStaging&) = delete;

  // Where the output with this final path is written: the same file name in
  // the staging folder. Only the folder is checked, so a sheet job's base
  // path works too.
  std::string stage_path(const std::string& final_path) const;

  // Checks that exactly the expected staged files exist, in order, as plain
  // files, then moves each to its final name; returns the final paths.
  std::vector<std::string> publish(const std::vector<std::string>& generated);

  const std::string& staging_folder() const { return staging_folder_; }

 private:
  std::vector<std::string> expected_outputs_;
  std::vector<std::string> published_outputs_;
  std::string output_folder_;
  std::string staging_folder_;
};

}  // namespace dtf
