#pragma once

// Optional processing (preview effects, a manual AI upscale, alpha cleanup,
// the crop based on the processed image) that a RIP would have to drop for
// a file, the operator's one choice per Send to RIP whether to go on
// without it, and the same choice offered again when a job failed in its
// optional AI upscaling. At most one choice is open; cancelling or closing
// revokes it, and the caller reads the revocation when the dialog returns.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/contract/preparation_row.h"
#include "settings/document/image_processing_settings.h"
#include "settings/ui_text/ui_text_key.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

struct RuntimeOptionalRipOmissions {
  std::map<std::string, std::set<UiTextKey>> by_file;
  std::set<std::string> processed_source_bypass;  // files the RIP reads in their original form
  std::set<std::string> alpha_cleanup_omitted;

  void note(const std::string& file_id, UiTextKey key) { by_file[file_id].insert(key); }
  void note_bypassed_manual_upscale(const std::string& file_id, bool manual_upscale_requested, bool source_has_alpha,
                                    const ImageProcessingSettings& settings);
  void note_bypassed_processed_crop(const std::string& file_id, bool processed_crop_on);
};

struct RuntimeOptionalRipDecision {
  enum class Revocation : std::int32_t { none = 0, cancelled = 1, interrupted = 2 };
  bool open = false;
  std::string queue_id;  // empty: the Send-to-RIP choice
  Revocation revocation = Revocation::none;
};

inline constexpr std::int32_t kOptionalChoiceCancelled = 1;

RuntimeOptionalRipOmissions optional_rip_omissions_for_files(const ProductQtRuntimeService& service,
                                                             const dtf::qtui::PreparationRow& row);

// True only when the operator chose to continue and nothing revoked it.
bool confirm_rip_without_optional_processing(ProductQtRuntimeService& service, std::uint64_t window,
                                             const std::string& message, const std::string& details,
                                             const std::string& queue_id);

// Revokes the open choice (with `queue_ids` only a retry choice of one of
// them) and withdraws the matching completions waiting for a choice, which
// are applied as cancelled. How many things were revoked or withdrawn.
std::uint32_t cancel_pending_optional_rip_choices(ProductQtRuntimeService& service, std::int32_t reason,
                                                  const std::vector<std::string>* queue_ids);
// A choice is open or completions wait for one.
bool runtime_optional_rip_choice_pending(const ProductQtRuntimeService& service);
// The poll's last step: offers the front waiting completion its retry.
void poll_runtime_optional_rip_choices(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
