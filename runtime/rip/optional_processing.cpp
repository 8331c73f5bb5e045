#include "runtime/rip/optional_processing.h"

#include <exception>
#include <utility>

#include "imaging/effects/ai_upscale_runner.h"
#include "runtime/host/platform_services.h"
#include "runtime/host/window_posting.h"
#include "runtime/rip/rip_completion.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/preview/processed_artifact_store.h"
#include "runtime/preview/row_previews.h"
#include "runtime/rip/row_rip_sources.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {

namespace {

using Kind = ProductGuiPreviewEffectKind;
using Revocation = RuntimeOptionalRipDecision::Revocation;

void file_rule(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
               RuntimeOptionalRipOmissions& out) {
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
  if (meta == nullptr || !meta->valid) return;
  const bool channels = meta->layered || meta->white_or_extra_channels;
  const RuntimeEffectInputSource input = runtime_effect_input_source_for_row(service, row, meta);
  const bool upscale_blocked = input.ai_requested && (!input.uses_ai_output || channels);
  const bool effects = runtime_preview_effects_active_for_row(service, row);
  const ProductGuiSessionEffectState state = preview_effect_state_for_row_const(service, row.id);
  const bool crop_on = state.crop_setting_enabled || (effects && state.image_processing.auto_crop_enabled);
  const RuntimeAuthoritativeProcessedSource* processed =
      effects ? authoritative_processed_source_for_row(service, row, meta) : nullptr;
  std::string crop_error;
  const bool crop_not_ready = crop_on && !channels && !upscale_blocked && processed != nullptr &&
                              !processed_effect_crop_ready_for_output(service, row.id, crop_error) &&
                              (processed->crop.width == 0 || processed->crop.height == 0 ||
                               std::uint64_t{processed->crop.x} + processed->crop.width > processed->processed_width ||
                               std::uint64_t{processed->crop.y} + processed->crop.height > processed->processed_height);
  const bool processed_missing = crop_not_ready || (effects && processed == nullptr);
  if (upscale_blocked) out.processed_source_bypass.insert(row.id);
  if (upscale_blocked || channels || processed_missing) {
    const auto& activation = service.workspace.effect_activation;
    const std::pair<Kind, UiTextKey> kinds[] = {{Kind::background_removal, UiTextKey::RipOptionBackground},
                                                {Kind::knockout, UiTextKey::RipOptionKnockout},
                                                {Kind::halftone, UiTextKey::RipOptionHalftone}};
    for (const auto& [kind, key] : kinds) {
      if (!activation.active(kind, row.id)) continue;
      out.note(row.id, key);
      out.processed_source_bypass.insert(row.id);
    }
  }
  const ImageProcessingSettings& settings = service.config.image_processing;
  out.note_bypassed_manual_upscale(row.id, input.ai_requested, meta->has_alpha, settings);
  out.note_bypassed_processed_crop(row.id, crop_on);
  if (channels && !meta->alpha_optimization_excluded && settings.alpha_optimization_enabled && meta->has_alpha &&
      (!service.workspace.effect_activation.active(Kind::halftone, row.id) ||
       out.processed_source_bypass.count(row.id) != 0)) {
    out.note(row.id, UiTextKey::RipOptionAlpha);
    out.alpha_cleanup_omitted.insert(row.id);
  }
}

bool queue_row_exists(const ProductQtRuntimeService& service, const std::string& id, ProductGuiQueueRowState** found) {
  for (const ProductGuiQueueRowState& row : service.state.queue_rows) {
    if (row.id == id) {
      *found = const_cast<ProductGuiQueueRowState*>(&row);
      return true;
    }
  }
  return false;
}

}  // namespace

void RuntimeOptionalRipOmissions::note_bypassed_manual_upscale(const std::string& file_id,
                                                               bool manual_upscale_requested, bool source_has_alpha,
                                                               const ImageProcessingSettings& settings) {
  if (!manual_upscale_requested || processed_source_bypass.count(file_id) == 0) return;
  note(file_id, UiTextKey::RipOptionAi);
  if (settings.post_upscale_alpha_cleanup_enabled && source_has_alpha && !settings.alpha_optimization_enabled) {
    note(file_id, UiTextKey::RipOptionUpscaleAlpha);
  }
}

void RuntimeOptionalRipOmissions::note_bypassed_processed_crop(const std::string& file_id, bool processed_crop_on) {
  if (processed_crop_on && processed_source_bypass.count(file_id) != 0) note(file_id, UiTextKey::RipOptionProcessedCrop);
}

RuntimeOptionalRipOmissions optional_rip_omissions_for_files(const ProductQtRuntimeService& service,
                                                             const dtf::qtui::PreparationRow& row) {
  RuntimeOptionalRipOmissions out;
  if (row.kind != "nest") {
    file_rule(service, row, out);
    return out;
  }
  for (const dtf::qtui::PreparationRow& file : service.workspace.rows) {
    if (file.kind == "nest_file" && file.parent_id == row.id) file_rule(service, file, out);
  }
  return out;
}

bool confirm_rip_without_optional_processing(ProductQtRuntimeService& service, std::uint64_t window,
                                             const std::string& message, const std::string& details,
                                             const std::string& queue_id) {
  RuntimeOptionalRipDecision& decision = service.send.optional_choice;
  if (decision.open) return false;
  decision.queue_id = queue_id;
  decision.revocation = Revocation::none;
  decision.open = true;
  struct Close {
    RuntimeOptionalRipDecision& d;
    ~Close() {
      d.open = false;
      d.queue_id.clear();
    }
  } close{decision};
  const UiLanguage language = runtime_effective_language(service);
  ProductGuiChoicePromptRequest prompt;
  prompt.window = window;
  prompt.title = ui_text(UiTextKey::RipOptionsTitle, language);
  prompt.message = message;
  prompt.icon = ProductGuiDialogIcon::question;
  prompt.buttons = {{"continue", ui_text(UiTextKey::RipOptionsContinue, language), false},
                    {"cancel", ui_text(UiTextKey::CommonCancel, language), true}};
  prompt.default_id = "cancel";
  prompt.escape_id = "cancel";
  prompt.full_width_buttons = true;
  prompt.details = details;
  const std::string answer = product_gui_platform_services().show_choice_prompt(prompt);
  return answer == "continue" && decision.revocation == Revocation::none;
}

std::uint32_t cancel_pending_optional_rip_choices(ProductQtRuntimeService& service, std::int32_t reason,
                                                  const std::vector<std::string>* queue_ids) {
  const auto revocation = static_cast<Revocation>(reason);
  RuntimeOptionalRipDecision& decision = service.send.optional_choice;
  const auto named = [&](const std::string& id) {
    if (queue_ids == nullptr) return true;
    for (const std::string& q : *queue_ids) {
      if (q == id) return true;
    }
    return false;
  };
  std::uint32_t count = 0;
  if (decision.open && (queue_ids == nullptr || (!decision.queue_id.empty() && named(decision.queue_id)))) {
    if (decision.revocation != Revocation::cancelled && decision.revocation != revocation) {
      decision.revocation = revocation;
      ++count;
    }
  }
  std::deque<RuntimeRipJobCompletion> kept;
  std::vector<RuntimeRipJobCompletion> withdrawn;
  for (RuntimeRipJobCompletion& done : service.rip.finished) {
    if (named(done.queue_id)) {
      withdrawn.push_back(std::move(done));
    } else {
      kept.push_back(std::move(done));
    }
  }
  service.rip.finished = std::move(kept);
  for (RuntimeRipJobCompletion& done : withdrawn) {
    done.retry_request.reset();
    done.cancelled = true;
    apply_runtime_rip_completion(service, std::move(done), {});
    ++count;
  }
  if (!withdrawn.empty()) ++service.state.queue_revision;
  return count;
}

bool runtime_optional_rip_choice_pending(const ProductQtRuntimeService& service) {
  return service.send.optional_choice.open || !service.rip.finished.empty();
}

void poll_runtime_optional_rip_choices(ProductQtRuntimeService& service) {
  if (service.send.optional_choice.open || service.rip.finished.empty()) return;
  RuntimeRipJobCompletion done = std::move(service.rip.finished.front());
  service.rip.finished.pop_front();
  if (service.updates.closing || !done.retry_request) {
    done.retry_request.reset();
    done.cancelled = true;
    apply_runtime_rip_completion(service, std::move(done), {});
    return;
  }
  RuntimeRipJobRequest& request = *done.retry_request;
  std::string name;
  bool matched = false;
  if (request.single_output) {
    if (request.source_path == done.optional_failure_key &&
        request.rip_settings.image_processing.ai_upscale_pre_rip_enabled) {
      request.rip_settings.image_processing.ai_upscale_pre_rip_enabled = false;
      name = request.title;
      matched = true;
    }
  } else {
    for (Sheet& sheet : request.sheets) {
      for (PlacedItem& item : sheet.items) {
        if (item.source_path != done.optional_failure_key || item.skip_pre_rip_upscale) continue;
        item.skip_pre_rip_upscale = true;
        if (!matched) name = item.title;
        matched = true;
      }
    }
  }
  ProductGuiQueueRowState* row = nullptr;
  if (!matched || !queue_row_exists(service, request.queue_id, &row)) {
    done.retry_request.reset();
    apply_runtime_rip_completion(service, std::move(done), {});
    return;
  }
  bool go_on = false;
  try {
    const UiLanguage language = runtime_effective_language(service);
    std::string message = ui_text(UiTextKey::RipOptionsBody, language) + "\n\n" +
                          (name.empty() ? request.title : name) + ": " + ui_text(UiTextKey::RipOptionAi, language);
    if (done.alpha_option_dropped) message += ", " + ui_text(UiTextKey::RipOptionUpscaleAlpha, language);
    if (done.failure_kind == 1) message += "\n\n" + ui_inline_text(kAiUpscaleVulkanDriverAdvice, language);
    go_on = confirm_rip_without_optional_processing(service, request.window_handle, message, done.message,
                                                    request.queue_id);
  } catch (const std::exception& e) {
    done.retry_request.reset();
    apply_runtime_rip_completion(service, std::move(done),
                                 std::string("Could not show the RIP options confirmation: ") + e.what());
    return;
  } catch (...) {
    done.retry_request.reset();
    apply_runtime_rip_completion(service, std::move(done),
                                 "Could not show the RIP options confirmation: unknown presentation failure.");
    return;
  }
  row = nullptr;
  if (go_on && !service.updates.closing && queue_row_exists(service, request.queue_id, &row) &&
      row->state_kind != dtf::qtui::QueueRowStateKind::cancelling) {
    const bool enqueue_when_ready = row->enqueue_when_ready;
    remove_runtime_queue_row(service, request.queue_id);
    const std::string queue_id = request.queue_id;
    service.rip.coordinator.enqueue(std::move(request));
    queue_row_exists(service, queue_id, &row);
    if (row != nullptr) row->enqueue_when_ready = enqueue_when_ready;
    service.state.append_log_line("[WARN] AI upscaling failed: " + done.message);
    service.state.append_log_line("[INFO] This RIP job was continued without the failed AI upscaling step.");
    service.rip.coordinator.drain();
    dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
    return;
  }
  done.retry_request.reset();
  done.cancelled = true;
  apply_runtime_rip_completion(service, std::move(done), {});
}

}  // namespace dtf::gui::runtime
