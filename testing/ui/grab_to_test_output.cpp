#include "testing/ui/grab_to_test_output.h"

#include <cstdlib>
#include <system_error>

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace dtf::testing {
namespace {

std::string file_name_of(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    out += keep ? c : '_';
  }
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) out = "widget";
  return out + ".png";
}

}  // namespace

std::filesystem::path test_output_dir() {
  const char* configured = std::getenv("ZUVRA_TEST_OUTPUT_DIR");
  std::filesystem::path dir = configured != nullptr && *configured != '\0' ? configured : ZUVRA_TEST_OUTPUT_DIR;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

std::filesystem::path grab_to_test_output(QWidget& widget, const std::string& name) {
  const std::filesystem::path path = test_output_dir() / file_name_of(name);
  const QPixmap picture = widget.grab();
  if (picture.isNull() || !picture.save(QString::fromStdString(path.string()), "PNG")) return {};
  return path;
}

}  // namespace dtf::testing
