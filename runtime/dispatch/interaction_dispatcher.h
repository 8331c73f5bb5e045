#pragma once

// Direct interactions of the main window (a new preparation selection, an
// action on preparation rows, a drag onto a nest, an action on ready
// outputs, a new preview background) become one request record each, sorted
// into one of seven families by the action text and the target row, and run
// the handler installed for that family. What the classification does not
// know goes to legacy_deferred. GUI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

enum class ProductGuiInteractionFamily : std::uint32_t {
  selection = 0,
  queue_remove = 1,
  quantity_size_line = 2,
  preview_navigation = 3,
  preparation_setup = 4,
  color_config = 5,
  legacy_deferred = 6,  // and any larger value
};

inline constexpr std::size_t kProductGuiInteractionFamilyCount = 7;

// The family's name; "legacy_deferred" above 5.
const char* product_gui_interaction_family_name(ProductGuiInteractionFamily family);
// True for families 0 to 5.
bool product_gui_interaction_family_is_runtime_owned(ProductGuiInteractionFamily family);
// True when `text` begins with `prefix` (an empty prefix always matches).
bool starts_with(std::string_view text, std::string_view prefix);
bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes);

struct ProductGuiSelectionRequest {
  std::vector<std::string> ids;
};

struct ProductGuiPreparationActionRequest {
  std::string row_id;
  std::vector<std::string> row_ids;
  std::string action;  // "qty_plus", "set_nest_mode:box", ...
};

struct ProductGuiMovePreparationRequest {
  std::vector<std::string> row_ids;
  std::string target_id;
};

struct ProductGuiOutputActionRequest {
  std::vector<std::string> ids;
  std::string action;
};

struct ProductGuiPreviewBackgroundRequest {
  std::string background;  // "solid", "checkerboard", ...
  std::uint32_t background_rgb = 0;
};

// Where an interaction request came from.
enum class ProductGuiInteractionKind : std::int32_t {
  selection = 0,
  preparation_action = 1,
  move = 2,
  output_action = 3,
  preview_background = 4,
};

// The one request record every interaction handler receives; fields that do
// not belong to the kind stay empty or 0.
struct ProductGuiInteractionRequest {
  ProductGuiInteractionKind kind = ProductGuiInteractionKind::selection;
  std::vector<std::string> ids;      // selection ids (0) or ready-output ids (3)
  std::vector<std::string> row_ids;  // preparation rows (1) or moved rows (2)
  std::string row_id;                // the single preparation row (1)
  std::string target_id;             // drop target (2)
  std::string action;                // (1, 3)
  std::string background;            // (4)
  std::uint32_t background_rgb = 0;  // (4)
};

using ProductGuiInteractionHandler = std::function<dtf::qtui::CommandResult(const ProductGuiInteractionRequest&,
                                                                            const dtf::qtui::UiWindowContext&)>;

// One handler per family, in family order (selection ... color_config, then
// legacy_deferred); any may be empty.
struct ProductGuiInteractionHandlers {
  std::array<ProductGuiInteractionHandler, kProductGuiInteractionFamilyCount> families;

  ProductGuiInteractionHandler& operator[](ProductGuiInteractionFamily family);
  const ProductGuiInteractionHandler& operator[](ProductGuiInteractionFamily family) const;
};

// The family of a preparation action (first matching rule wins; exact,
// case-sensitive comparisons).
ProductGuiInteractionFamily product_gui_preparation_action_family(const ProductGuiPreparationActionRequest& request);
// queue_remove for "delete", "cancel", "save_to_folder", "toggle_group" and
// "enqueue_when_ready"; legacy_deferred otherwise.
ProductGuiInteractionFamily product_gui_output_action_family(const ProductGuiOutputActionRequest& request);

class ProductGuiInteractionDispatcher {
 public:
  explicit ProductGuiInteractionDispatcher(ProductGuiInteractionHandlers handlers);

  dtf::qtui::CommandResult dispatch_select_preparation(const ProductGuiSelectionRequest& request,
                                                       const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_preparation_action(const ProductGuiPreparationActionRequest& request,
                                                       const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_move_preparation(const ProductGuiMovePreparationRequest& request,
                                                     const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_output_action(const ProductGuiOutputActionRequest& request,
                                                  const dtf::qtui::UiWindowContext& context) const;
  dtf::qtui::CommandResult dispatch_preview_background(const ProductGuiPreviewBackgroundRequest& request,
                                                       const dtf::qtui::UiWindowContext& context) const;
  // Runs the family's handler (exceptions pass through); without one,
  // status 1 "product_gui_runtime.interaction_handler_missing".
  dtf::qtui::CommandResult dispatch_request(const ProductGuiInteractionRequest& request,
                                            ProductGuiInteractionFamily family,
                                            const dtf::qtui::UiWindowContext& context) const;
  // Families above 5 give the legacy_deferred handler.
  const ProductGuiInteractionHandler& handler_for(ProductGuiInteractionFamily family) const;
  bool has_family_handler(ProductGuiInteractionFamily family) const;

 private:
  ProductGuiInteractionHandlers handlers_;
};

}  // namespace dtf::gui::runtime
