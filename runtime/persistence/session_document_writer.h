#pragma once

// How the runtime's session documents (the workspace session and the
// ready-output catalogue) reach the disk: serialised whole (two-space
// indent, members in byte order, UTF-8 as is), capped at 64 MiB, and put in
// place of the old file atomically. A document whose earlier version could
// not be restored is protected: it is not replaced automatically, only at
// closing after the operator chose to preserve it and save anyway, and then
// the old file is kept for recovery first.

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

inline constexpr std::uint64_t kSessionDocumentMaxBytes = 67108864;

// Serialises and writes atomically when the text fits `max_bytes`; false
// with the reason in `error` (when given) otherwise. Never throws.
bool write_product_gui_session(const std::string& path, const nlohmann::json& document, std::string* error,
                               std::uint64_t max_bytes);

// Writes under the protection policy: directly while `committed`; by
// preserve-and-commit while the service's close flow permits it (then
// `committed` is set); otherwise refused.
bool write_runtime_session_document(ProductQtRuntimeService& service, const std::string& path,
                                    const nlohmann::json& document, bool& committed, std::string& error);

// Keeps the current file (when there is one) under a fresh recovery name
// beside it, then publishes `text` atomically. `recovery_location` names
// the kept copy ("" when there was no file).
bool preserve_and_commit_session(const std::string& path, const std::string& text, std::string& recovery_location,
                                 std::string& error);

}  // namespace dtf::gui::runtime

namespace dtf::gui::runtime::detail {

// Test seam: called at the named steps of a session document write
// ("<file name>.serialized" before the file is replaced, "<file
// name>.replaced" after), so that crash tests can end the process there.
extern std::function<void(const char* step)> session_document_checkpoint;

}  // namespace dtf::gui::runtime::detail
