#pragma once

// Shared by the start-up restore tests: a service whose saved documents may
// be replaced (the build gives them no path, so construction turned their
// overwrite off), and saved bytes damaged at random places.

#include <memory>
#include <random>
#include <string>

#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime::testing_support {

inline std::shared_ptr<ProductQtRuntimeService> build_restore_test_service(const dtf::testing::TempUserHomes& homes) {
  RipSettings settings;
  settings.working_folder_path = homes.working_folder().string();
  auto service = create_product_runtime_service(std::move(settings), JobSettings{});
  service->config.startup_notices.clear();
  service->config.workspace_session_autosave_allowed = true;
  service->config.ready_catalog_autosave_allowed = true;
  return service;
}

// One to four bytes replaced by random ones.
inline std::string damaged_copy(std::string bytes, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int e = 0; e < edits; ++e) bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
  return bytes;
}

}  // namespace dtf::gui::runtime::testing_support
