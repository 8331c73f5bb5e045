#pragma once

// The context menu of a preparation card: the runtime shows the menu for
// the clicked row's kind and carries out the chosen entry.

#include <cstdint>
#include <string>
#include <vector>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

void show_preparation_context_menu(ProductQtRuntimeService& service, const std::string& row_id,
                                   std::vector<std::string> selected_ids, std::int32_t global_x, std::int32_t global_y,
                                   std::uint64_t window_id);

// The loose files among the ids, in order and each once.
std::vector<std::string> selected_loose_file_ids_from(const ProductQtRuntimeService& service,
                                                      const std::vector<std::string>& ids);

}  // namespace dtf::gui::runtime
