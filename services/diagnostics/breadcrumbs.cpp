#include "services/diagnostics/breadcrumbs.h"

#include <chrono>
#include <deque>
#include <mutex>

#include "core/foundation/logger.h"

namespace dtf {
namespace {

std::mutex ring_mutex;
std::deque<DiagnosticsBreadcrumb>& ring() {
  static std::deque<DiagnosticsBreadcrumb> breadcrumbs;
  return breadcrumbs;
}

// Control bytes become spaces; the text is cut at the limit without
// splitting a UTF-8 sequence.
std::string sanitized(const std::string& text) {
  std::string out = text.substr(0, kDiagnosticsBreadcrumbTextLimit);
  if (out.size() < text.size()) {
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80) != 0) out.pop_back();
  }
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return out;
}

}  // namespace

void diagnostics_record_breadcrumb(const std::string& name, const DiagnosticsFields& fields) noexcept {
  try {
    DiagnosticsBreadcrumb crumb;
    crumb.unix_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    crumb.name = sanitized(name);
    std::string line = "breadcrumb " + crumb.name;
    crumb.fields.reserve(fields.size());
    for (const auto& [key, value] : fields) {
      crumb.fields.emplace_back(sanitized(key), sanitized(value));
      line += " " + crumb.fields.back().first + "=" + crumb.fields.back().second;
    }
    {
      std::lock_guard lock(ring_mutex);
      auto& crumbs = ring();
      crumbs.push_back(std::move(crumb));
      while (crumbs.size() > kDiagnosticsBreadcrumbCapacity) crumbs.pop_front();
    }
    Logger::instance().log(LogCategory::diagnostics, LogLevel::INFO, line);
  } catch (...) {
    // A breadcrumb that cannot be recorded (no memory) is dropped: the
    // operation it describes goes on.
  }
}

std::vector<DiagnosticsBreadcrumb> diagnostics_recent_breadcrumbs() {
  std::lock_guard lock(ring_mutex);
  return {ring().begin(), ring().end()};
}

void diagnostics_clear_breadcrumbs() {
  std::lock_guard lock(ring_mutex);
  ring().clear();
}

}  // namespace dtf
