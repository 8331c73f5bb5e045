#pragma once

// Renders a widget (QWidget::grab) and keeps the picture as a PNG under
// build/test-output/ (ZUVRA_TEST_OUTPUT_DIR overrides the folder), so a
// reviewer can look at what a widget test saw.

#include <filesystem>
#include <string>

class QWidget;

namespace dtf::testing {

// The folder the pictures go to, created when missing.
std::filesystem::path test_output_dir();

// Writes `<test-output>/<name>.png` (name reduced to letters, digits, '-',
// '_' and '.'); returns its path, or an empty path when it could not be
// written.
std::filesystem::path grab_to_test_output(QWidget& widget, const std::string& name);

}  // namespace dtf::testing
