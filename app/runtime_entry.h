#pragma once

// The single entry of the desktop program after main(): the command line
// is parsed once, the one-shot switches (help, version, JSON documents,
// bench, self-probes, About) answer and return, and an ordinary start
// creates the application object, starts diagnostics with the heartbeat,
// runs the first-run migration, trims the preview cache and hands over to
// the Qt shell. The result is the process exit code:
//   0 success; 1 a probe failed or its file could not be written; 2 no Qt
//   application (or the operator refused the settings); 17 legacy shell;
//   18 installer migration required; 19-21 seed start-up failures; else the
//   window's own result.

#include <functional>
#include <string>
#include <vector>

#include "runtime/startup/runtime_options.h"
#include "services/diagnostics/process_diagnostics.h"

namespace dtf::gui::runtime {

struct ProductGuiRuntimeMainRequest {
  // Every argument, the program path first, in the lossless wide form of
  // runtime/startup/process_arguments.h.
  std::vector<std::wstring> arguments;
  bool installer_migration_required = false;
  // Called when a migration is required and no self-probe was asked for;
  // its result is the exit code (18 without one).
  std::function<int()> installer_migration_handler;
};

int run_product_gui_runtime(ProductGuiRuntimeMainRequest request);

// Output helpers the self-probes share.
void print_runtime_help();
// The text and one line feed on standard output, unflushed.
void write_stdout_line_utf8(const std::string& text);
// Writes `text` exactly (binary, truncating); false when the path cannot be
// turned back into bytes, the file cannot be opened or the write fails.
// Never throws.
bool write_text_file_utf8(const std::wstring& path, const std::string& text);
// The document's boolean "ok"; false when missing or when it does not parse.
bool parse_probe_ok(const std::string& json_text);
// Prints the document as one line, writes it to `path` when one is given,
// and returns 0 only when the write succeeded (or none was asked) and the
// document says "ok".
int write_probe_result(const std::string& json_text, const std::wstring& path);
std::string qt_disabled_probe_json();

bool product_gui_runtime_request_is_machine_probe(const ProductGuiRuntimeMainRequest& request);

// "--legacy-main-shell", or DTF_LEGACY_MAIN_SHELL set, not empty and not
// beginning with "0". This build has no legacy shell: the start ends with 17.
bool product_gui_legacy_shell_requested(const ProductGuiRuntimeOptions& options);

// The diagnostics options of the GUI process. Throws std::runtime_error
// "Cannot resolve the GUI diagnostics namespace: <reason>" when the
// configuration folder is needed and cannot be resolved.
ProcessDiagnosticsOptions make_gui_process_diagnostics_options(bool production, const std::string& config_dir_name);

}  // namespace dtf::gui::runtime
