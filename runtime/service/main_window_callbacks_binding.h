#pragma once

// The service operations behind the window's callback bundle that belong to
// no other topic: the Direct Print queue selection, the print region of
// waiting jobs, and the interlock poll. The bundle itself is made by
// make_product_qt_callbacks (runtime/service/runtime_service_entry.h).

#include <cstdint>
#include <string>
#include <vector>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Selects the queue items with those ids (unknown ids skipped, each once),
// clears every other selection, shows the first item's preview, saves the
// queue and asks for a refresh. An empty list clears the selection.
void select_direct_print_items(ProductQtRuntimeService& service, const std::vector<std::string>& ids);

// Sets the vertical print region (fractions, 0 at the top) of waiting print
// jobs; the whole height clears it. An empty list means the selected item.
// Refused, with the reason as status and log line, for invalid bounds or
// when any job is not a print waiting in the queue.
void set_direct_print_region(ProductQtRuntimeService& service, std::vector<std::string> ids, double top,
                             double bottom);

// True while another program holds the printer. False without a printer
// profile, and while a retained connection watches the interlock itself.
bool direct_print_interlock_active(const ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
