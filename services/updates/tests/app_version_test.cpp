// The running build's identity and its JSON form, escaped byte by byte.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/updates/app_version.h"

namespace dtf {
namespace {

TEST(AppVersion, BuildSettingsAreTrimmedWithFallbacks) {
  EXPECT_EQ(app_version_detail::version_or(" \t\n"), "0.1.0");
  EXPECT_EQ(app_version_detail::version_or(" 1.2.3 "), "1.2.3");
  EXPECT_EQ(app_version_detail::build_id_or("  "), "dev");
  EXPECT_EQ(app_version_detail::channel_or(" Beta "), "beta");
  EXPECT_EQ(app_version_detail::channel_or(""), "stable");
  const AppVersionInfo info = current_app_version_info();
  EXPECT_FALSE(info.version.empty());
  EXPECT_EQ(info.platform, "linux");
}

TEST(AppVersion, JsonHasTheFiveKeysInOrderWithoutWhiteSpace) {
  AppVersionInfo info{"1.2.3", "1331", "beta", "linux", "x86_64"};
  EXPECT_EQ(app_version_json(info),
            R"({"version":"1.2.3","build_id":"1331","channel":"beta","platform":"linux","arch":"x86_64"})");
  const nlohmann::json parsed = nlohmann::json::parse(current_app_version_json());
  EXPECT_EQ(parsed["version"], app_version_string());
}

TEST(AppVersion, JsonEscapesControlBytesAndKeepsUtf8) {
  AppVersionInfo info{"a\"b\\c\td\x01\x1B\b\f\n\r/", "\xC3\xA9", "", "", ""};
  const std::string json = app_version_json(info);
  EXPECT_NE(json.find(R"("version":"a\"b\\c\td\u0001\u001b\u0008\u000c\n\r/")"), std::string::npos) << json;
  EXPECT_NE(json.find("\"build_id\":\"\xC3\xA9\""), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(json)["version"], info.version);
}

}  // namespace
}  // namespace dtf
