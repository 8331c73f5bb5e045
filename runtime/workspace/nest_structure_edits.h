#pragma once

// Changing the nest structure of the preparation list: files (or whole
// nests) moved into a nest, nested files moved back out, one file taken out
// of its nest, a nest dissolved. Each edit carries per-row state over to
// the new row ids, and none touches a nest the RIP is working on.

#include <string>
#include <vector>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Into the nest `target`; when `target` is no nest row (empty, say), the
// named nested files move out of their nests.
dtf::qtui::CommandResult move_preparation_items(ProductQtRuntimeService& service, const std::vector<std::string>& ids,
                                                const std::string& target);
dtf::qtui::CommandResult remove_preparation_row_from_nest(ProductQtRuntimeService& service, const std::string& id);
dtf::qtui::CommandResult ungroup_nest_row(ProductQtRuntimeService& service, const std::string& nest_id);

// True when a row, its nest or one of its files is handed to the RIP
// (queued, waiting for the pre-RIP check, or running).
bool preparation_structure_is_rip_bound(const ProductQtRuntimeService& service, const std::vector<std::string>& ids);
// The announced refusal of a structure edit while the RIP holds the nest.
dtf::qtui::CommandResult runtime_nest_structure_edit_blocked(ProductQtRuntimeService& service);

// Tabs and line breaks become spaces; the ends are trimmed.
std::string sanitize_runtime_nest_title(std::string title);

}  // namespace dtf::gui::runtime
