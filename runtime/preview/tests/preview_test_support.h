#pragma once

// A headless runtime service with file rows set up directly, for the
// preview tests: no import runs, the rows' metadata is written as a probe
// would have left it.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files/working_folder.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_service_entry.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime::test {

class PreviewHarness {
 public:
  PreviewHarness() {
    RipSettings rip;
    rip.working_folder_path = homes.working_folder().string();
    service = create_product_runtime_service(rip, JobSettings{});
  }
  // The service made the folder the process's working folder; it goes with
  // the test, so later tests must not see it.
  ~PreviewHarness() {
    service.reset();
    configure_working_folder_for_session("");
  }
  PreviewHarness(const PreviewHarness&) = delete;
  PreviewHarness& operator=(const PreviewHarness&) = delete;

  // A w x h RGBA PNG: opaque blue inside a transparent one-pixel border.
  std::string write_png(const std::string& name, std::uint32_t w, std::uint32_t h) {
    testing::PngSpec spec;
    spec.width = w;
    spec.height = h;
    const std::filesystem::path path = homes.root() / name;
    testing::write_png(path.string(), spec, [w, h](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint32_t {
      const bool inside = x > 0 && y > 0 && x + 1 < w && y + 1 < h;
      if (!inside) return 0;
      return c == 2 || c == 3 ? 255u : 0u;
    });
    return path.string();
  }

  // A loose file row for the path, with probed metadata.
  dtf::qtui::PreparationRow& add_file_row(const std::string& id, const std::string& path, std::uint32_t w,
                                         std::uint32_t h) {
    dtf::qtui::PreparationRow row;
    row.id = id;
    row.kind = "file";
    row.title = std::filesystem::path(path).filename().string();
    row.subtitle = path;
    row.thumbnail_path = path;
    service->workspace.rows.push_back(row);
    RuntimeFilePreviewMeta meta;
    meta.path = path;
    meta.width = w;
    meta.height = h;
    meta.dpi_x = meta.dpi_y = 300.0f;
    meta.print_width_in = w / 300.0f;
    meta.print_height_in = h / 300.0f;
    meta.probed = true;
    meta.valid = true;
    service->workspace.file_previews.set_metadata(id, meta);
    return service->workspace.rows.back();
  }

  // A row of any kind without metadata, titled after its id.
  dtf::qtui::PreparationRow& add_row(const std::string& id, const std::string& kind, const std::string& parent = {},
                                     std::int32_t quantity = 1) {
    dtf::qtui::PreparationRow row;
    row.id = id;
    row.kind = kind;
    row.parent_id = parent;
    row.title = "Title " + id;
    row.quantity = quantity;
    service->workspace.rows.push_back(row);
    return service->workspace.rows.back();
  }

  const dtf::qtui::PreparationRow& row(const std::string& id) const {
    for (const dtf::qtui::PreparationRow& r : service->workspace.rows) {
      if (r.id == id) return r;
    }
    throw std::runtime_error("no row " + id);
  }
  const RuntimeFilePreviewMeta* meta(const std::string& id) const {
    return service->workspace.file_previews.metadata(id);
  }

  testing::TempUserHomes homes;
  std::shared_ptr<ProductQtRuntimeService> service;
};

}  // namespace dtf::gui::runtime::test
