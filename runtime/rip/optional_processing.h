#pragma once

// The operator's choice after an optional processing step failed (continue
// without it, or not), and its cancellation.

#include <cstdint>
#include <string>
#include <vector>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Revokes pending choices (those of `queue_ids`, or all when null); returns
// how many were revoked.
std::uint32_t cancel_pending_optional_rip_choices(ProductQtRuntimeService& service, std::int32_t reason,
                                                  const std::vector<std::string>* queue_ids);
// A choice is open or completions wait for one.
bool runtime_optional_rip_choice_pending(const ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
