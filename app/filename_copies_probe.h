#pragma once

// Proves, without a window or an application object, that the
// filename-copies settings survive a save and a reload of the settings
// file. The user's own settings file is read, never written: the probe
// works on a copy in a private temporary folder. Prints one line of JSON
// and returns 0 when it held, else 1.

#include <string>

#include <nlohmann/json.hpp>

namespace dtf::gui::runtime {

// The probe's document; `probe_folder` empty makes a private folder.
nlohmann::json filename_copies_persistence_probe_document(const std::string& probe_folder);
int run_filename_copies_persistence_probe();

}  // namespace dtf::gui::runtime
