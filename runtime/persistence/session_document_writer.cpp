#include "runtime/persistence/session_document_writer.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/files/json_file.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

namespace detail {

std::function<void(const char* step)> session_document_checkpoint;

namespace {

void step(const std::string& path, const char* what) {
  if (!session_document_checkpoint) return;
  const std::string name = std::filesystem::path(path).filename().string() + "." + what;
  session_document_checkpoint(name.c_str());
}

}  // namespace

}  // namespace detail

namespace {

std::string serialise(const nlohmann::json& document) {
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
}

constexpr const char* kTooLarge = "Session exceeds the supported snapshot size; the previous session was not replaced.";

}  // namespace

bool write_product_gui_session(const std::string& path, const nlohmann::json& document, std::string* error,
                               std::uint64_t max_bytes) {
  try {
    const std::string text = serialise(document);
    if (text.size() > max_bytes) {
      if (error != nullptr) *error = kTooLarge;
      return false;
    }
    detail::step(path, "serialized");
    if (!write_text_file_atomic_utf8(path, text, error)) return false;
    detail::step(path, "replaced");
    return true;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = std::string("Session serialization failed: ") + e.what();
    return false;
  }
}

bool preserve_and_commit_session(const std::string& path, const std::string& text, std::string& recovery_location,
                                 std::string& error) {
  namespace fs = std::filesystem;
  recovery_location.clear();
  if (text.size() > kSessionDocumentMaxBytes || !nlohmann::json::accept(text) ||
      !nlohmann::json::parse(text).is_object()) {
    throw std::runtime_error("Recovery candidate is not a supported complete JSON catalog.");
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) {
    // A hard link keeps the very file that could not be restored, however
    // the new one is published; no byte of it is rewritten.
    for (int n = 1; n <= 9999; ++n) {
      const fs::path candidate = path + ".recovery-" + std::to_string(n);
      fs::create_hard_link(path, candidate, ec);
      if (!ec) {
        recovery_location = candidate.string();
        break;
      }
      if (ec != std::errc::file_exists) {
        error = "The previous catalog could not be preserved: " + ec.message();
        return false;
      }
    }
    if (recovery_location.empty()) {
      error = "The previous catalog could not be preserved: no free recovery name.";
      return false;
    }
  }
  detail::step(path, "serialized");
  if (!write_text_file_atomic_utf8(path, text, &error)) return false;
  detail::step(path, "replaced");
  return true;
}

bool write_runtime_session_document(ProductQtRuntimeService& service, const std::string& path,
                                    const nlohmann::json& document, bool& committed, std::string& error) {
  if (committed) return write_product_gui_session(path, document, &error, kSessionDocumentMaxBytes);
  if (service.config.close_save) {
    std::string recovery;
    if (!preserve_and_commit_session(path, serialise(document), recovery, error)) return false;
    committed = true;
    service.state.append_log_line("[INFO] Current catalog committed: " + path +
                                  ". Previous catalog recovery location (if present): " + recovery);
    return true;
  }
  error = "Original catalog is protected. When closing ZUVRA, review the explicit preserve-and-save choice.";
  return false;
}

}  // namespace dtf::gui::runtime
