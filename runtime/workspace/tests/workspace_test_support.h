#pragma once

// A headless service over private user folders, and rows made by hand.

#include <memory>
#include <string>
#include <vector>

#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime::test {

struct WorkspaceHarness {
  WorkspaceHarness() {
    RipSettings settings;
    settings.working_folder_path = homes.working_folder().string();
    JobSettings job;
    job.sheet_width_in = 22.0f;
    service = create_product_runtime_service(settings, job);
  }
  ProductQtRuntimeService& s() { return *service; }

  testing::TempUserHomes homes;
  std::shared_ptr<ProductQtRuntimeService> service;
};

inline dtf::qtui::PreparationRow make_row(std::string id, std::string kind, std::string parent = {}) {
  dtf::qtui::PreparationRow row;
  row.id = std::move(id);
  row.kind = std::move(kind);
  row.parent_id = std::move(parent);
  row.title = row.id;
  if (row.kind != "nest") row.subtitle = "/art/" + row.id + ".png";
  return row;
}

// The row ids in list order.
inline std::vector<std::string> ids_of(const ProductQtRuntimeService& service) {
  std::vector<std::string> ids;
  for (const auto& row : service.workspace.rows) ids.push_back(row.id);
  return ids;
}

}  // namespace dtf::gui::runtime::test
