#include <string>

#include "runtime/outputs/direct_print_enqueue.h"

namespace dtf::gui::runtime {

std::string runtime_rip_failure_message(const std::string& title, const std::string& fallback_title,
                                        std::uint64_t job_id, const std::string& detail, UiLanguage language) {
  const std::string name = title.empty() ? fallback_title : title;
  const std::string pattern = ui_inline_text(
      name.empty() ? "RIP preparation failed for job {job_id}." : "RIP preparation failed for '{title}' (job {job_id}).",
      language);
  // Left to right; what is put in is not scanned again.
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern.compare(i, 7, "{title}") == 0) {
      out += name;
      i += 7;
    } else if (pattern.compare(i, 8, "{job_id}") == 0) {
      out += std::to_string(job_id);
      i += 8;
    } else {
      out += pattern[i++];
    }
  }
  return out + "\n\n" + detail;
}

}  // namespace dtf::gui::runtime
