#pragma once

// A user action that changes the workspace, after its family and target
// have been checked: one flat plan naming one operation and carrying every
// value it needs. The side-effect runtime builds plans and hands each to the
// adapter of its family; the service carries them out.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

enum class ProductGuiSideEffectFamily : std::int32_t {
  quantity_size_line = 0,
  queue_remove = 1,
  preview_navigation = 2,
  settings = 3,
  preparation_setup = 4,
  color_config = 5,
  app_cpp_adapter_deferred = 6,  // and any larger value
};

// "quantity_size_line" ... "color_config"; "app_cpp_adapter_deferred" above 5.
const char* product_gui_side_effect_family_name(ProductGuiSideEffectFamily family);
// True below 6.
bool product_gui_side_effect_family_is_runtime_owned(ProductGuiSideEffectFamily family);

enum class ProductGuiSideEffectOperation : std::int32_t {
  quantity = 0,
  edit_size = 1,
  toggle_single_copy_edit = 2,
  remove_preparation = 3,
  select_output = 4,
  delete_output = 5,
  cancel_output = 6,
  save_output = 7,
  toggle_output_group = 8,
  enqueue_output_when_ready = 9,
  preview_zoom_out = 10,
  preview_zoom_in = 11,
  preview_zoom_fit = 12,
  preview_background = 13,
  preview_effect_settings = 14,
  toggle_ai_upscale_preview = 15,
  toggle_halftone_preview = 16,
  toggle_knockout_preview = 17,
  toggle_background_removal_preview = 18,
  toggle_processed_preview_crop = 19,
  export_processed_preview_png = 20,
  move_preparation = 21,
  toggle_nest = 22,
  set_nest_mode_box = 23,
  set_nest_mode_vector = 24,
  set_nest_mode_vector_grouped = 25,
  rename_nest = 26,
  ungroup_nest = 27,
  draft_linearization = 28,
  linearization = 29,
  linearization_wizard = 30,
  nesting_settings = 31,
  default_job_settings = 32,
  printer_settings = 33,
  image_processing = 34,
  filename_copies = 35,
  sheet_annotations = 36,
  rip_performance = 37,
  hot_folder = 38,
  output_settings = 39,
  export_linearization = 40,
  import_linearization = 41,
  export_color_config = 42,
  import_color_config = 43,
  deferred_route = 44,  // a fresh plan
  working_folder = 45,
};

struct ProductGuiSideEffectPlan {
  ProductGuiSideEffectFamily family = ProductGuiSideEffectFamily::app_cpp_adapter_deferred;
  ProductGuiSideEffectOperation operation = ProductGuiSideEffectOperation::deferred_route;
  std::string row_id;
  std::string action;                // as the window sent it ("edit_size", "qty_set:4", "rename_nest:...")
  std::string scope_id;              // the row whose layout the change concerns (a nest file's nest for quantities)
  std::vector<std::string> ids;      // ready-output ids
  std::vector<std::string> row_ids;  // rows to remove or to move
  std::string target_id;             // move target
  std::string background;
  std::uint32_t background_rgb = 0;  // low 24 bits
  std::int32_t quantity = 0;
};

// The answer of the row query with which plans are checked before they exist.
struct ProductGuiPreparationRowState {
  std::int32_t kind = 0;  // 1 file, 2 nest file, 3 nest, 0 unknown
  bool exists = false;
  std::int32_t quantity = 1;  // the row's copies, never below 1
  bool single_copy_capable = false;
};

struct ProductGuiPreparationSideEffectRequest {
  std::string row_id;
  std::vector<std::string> row_ids;
  std::string action;
};

struct ProductGuiOutputSelectionSideEffectRequest {
  std::vector<std::string> ids;
};

struct ProductGuiOutputActionSideEffectRequest {
  std::vector<std::string> ids;
  std::string action;
};

struct ProductGuiMovePreparationSideEffectRequest {
  std::vector<std::string> row_ids;
  std::string target_id;
};

struct ProductGuiPreviewBackgroundSideEffectRequest {
  std::string background;
  std::uint32_t background_rgb = 0;
};

struct ProductGuiCommandSideEffectRequest {
  dtf::qtui::MainWindowCommand command = dtf::qtui::MainWindowCommand::add_files;
};

using ProductGuiSideEffectPlanAdapter =
    std::function<dtf::qtui::CommandResult(const ProductGuiSideEffectPlan&, const dtf::qtui::UiWindowContext&)>;

// How the side-effect runtime reaches the service; any may be empty.
struct ProductGuiSideEffectRuntimeAdapters {
  std::function<ProductGuiPreparationRowState(const std::string& row_id)> query_row;
  ProductGuiSideEffectPlanAdapter apply_quantity_size_line;
  ProductGuiSideEffectPlanAdapter apply_queue_remove;
  ProductGuiSideEffectPlanAdapter apply_preview_navigation;
  ProductGuiSideEffectPlanAdapter apply_settings;
  ProductGuiSideEffectPlanAdapter apply_preparation_setup;
  ProductGuiSideEffectPlanAdapter apply_color_config;
  ProductGuiSideEffectPlanAdapter select_queue_outputs;
};

}  // namespace dtf::gui::runtime
