// Send to RIP: the selected rows become RIP job requests, one per file or
// nest row, in the order of the checks, with the sources each must read,
// their sheets and output paths; then the operator is asked once about
// optional processing that would be dropped, and the whole list goes to the
// pre-RIP check. The first refusal ends the command and drops every request
// built so far; the next-id counter keeps the numbers they consumed.
#include "runtime/rip/send_to_rip.h"

#include <algorithm>
#include <set>

#include "imaging/effects/ai_upscale_policy.h"
#include "imaging/formats/pdf/pdf_render_service.h"
#include "imaging/sources/image_meta_probe.h"
#include "nesting/output_naming/output_naming.h"
#include "platform/files/source_file_version.h"
#include "rip/driver/pre_rip_upscale.h"
#include "rip/driver/rip_job_config.h"
#include "runtime/host/window_posting.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/rip/optional_processing.h"
#include "runtime/rip/pre_rip_guard.h"
#include "runtime/rip/rip_sheets.h"
#include "runtime/rip/row_rip_sources.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/effective_job_settings.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_display_metadata.h"
#include "settings/document/runtime_settings_validation.h"
#include "settings/print_modes/print_mode_catalogue.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {

namespace {

using dtf::qtui::CommandResult;

CommandResult plain(const char* code, std::string message) {
  return {dtf::qtui::kCommandFailed, std::string("product_gui_runtime.") + code, std::move(message), 0};
}

CommandResult reported(ProductQtRuntimeService& service, const std::string& code, std::string message) {
  return runtime_command_failed(service, std::move(message), code.rfind("product_gui_runtime.", 0) == 0
                                                                 ? code
                                                                 : "product_gui_runtime." + code);
}

std::string or_else(const std::string& text, const char* fallback) { return text.empty() ? fallback : text; }

void apply_optional_auto_upscale_choice(PlacedItem& item, const ImageProcessingSettings& settings,
                                        const std::string& file_id, RuntimeOptionalRipOmissions& omissions) {
  if (!settings.ai_upscale_enabled || !settings.ai_upscale_pre_rip_enabled || item.source_path.empty()) return;
  ProbedImageMeta probe;
  try {
    probe = ImageMetaProbe::probe(ImageSourceRef{item.source_path, static_cast<std::uint32_t>(item.page_index)});
  } catch (...) {
    return;
  }
  const RipSourceUpscaleAssessment assessment = assess_pre_rip_upscale(item, probe, settings);
  const auto level = static_cast<int>(assessment);
  const auto it = omissions.by_file.find(file_id);
  const bool already = it != omissions.by_file.end() && it->second.count(UiTextKey::RipOptionAi) != 0;
  if (!already && ai_upscale_supported_in_this_build() && level < 2) return;
  item.skip_pre_rip_upscale = true;
  omissions.note(file_id, UiTextKey::RipOptionAi);
  if (settings.post_upscale_alpha_cleanup_enabled && probe.has_alpha && level != 0) {
    omissions.note(file_id, UiTextKey::RipOptionUpscaleAlpha);
  }
}

struct SendContext {
  ProductQtRuntimeService& service;
  const dtf::qtui::UiWindowContext& window;
  bool tcp_target = false;
  bool direct_target = false;
  TcpOutputEndpoint endpoint;
  std::string omission_text;
  std::set<UiTextKey> omitted_keys;
};

std::optional<CommandResult> build_single_output(SendContext& ctx, RuntimeRipJobRequest& request,
                                                 const dtf::qtui::PreparationRow& row,
                                                 RuntimeOptionalRipOmissions& omissions) {
  ProductQtRuntimeService& service = ctx.service;
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
  const std::string naming = meta != nullptr && !meta->path.empty() ? meta->path : row.subtitle;
  const bool bypass = omissions.processed_source_bypass.count(row.id) != 0;
  if (meta != nullptr && meta->valid) {
    const bool original = bypass || omissions.alpha_cleanup_omitted.count(row.id) != 0;
    const RuntimeRipSourceSelection selection = original ? original_rip_source_for_row(row, meta)
                                                         : resolve_runtime_rip_source_for_row(service, row, meta);
    if (!selection.error.empty()) return reported(service, "rip_source_resolve_failed", selection.error);
    request.source_path = selection.path;
    if (!selection.crop.empty()) request.source_crop = selection.crop;
  } else if (service.config.image_processing.alpha_optimization_enabled) {
    return plain("alpha_source_not_ready", "Alpha optimization is waiting for valid source metadata.");
  } else {
    request.source_path = naming;
  }
  if (request.source_path.empty()) return plain("rip_source_missing", "Selected RIP item has no source path.");
  const std::string naming_path = naming.empty() ? request.source_path : naming;
  std::string stem = output_stem_from_source_path(naming_path);
  if (request.ready_store_output) {
    if (stem.empty()) stem = request.title;
    request.output_path =
        dtf::gui::ready_rip_output_file_path_for_job(request.job_id, request.job_settings.device, "", stem).string();
    if (request.output_path.empty()) return reported(service, "rip_output_path_failed", working_folder_ready_error());
  } else {
    std::string error;
    if (!compute_effective_output_file_path(naming_path, stem, request.rip_settings, request.job_settings.device,
                                            request.output_path, &error)) {
      return reported(service, "rip_output_path_failed", or_else(error, "Cannot prepare RIP output path."));
    }
  }
  const auto [w, h] = print_size_for_row(service, row, bypass);
  request.print_width_in = w;
  request.print_height_in = h;
  request.preview_sheets = build_single_output_preview(service, row, bypass);
  PlacedItem scratch;
  scratch.source_path = request.source_path;
  if (request.source_crop) scratch.crop = *request.source_crop;
  scratch.width_in = scratch.source_width_in = w;
  scratch.height_in = scratch.source_height_in = h;
  apply_optional_auto_upscale_choice(scratch, request.rip_settings.image_processing, row.id, omissions);
  if (scratch.skip_pre_rip_upscale) request.rip_settings.image_processing.ai_upscale_pre_rip_enabled = false;
  return std::nullopt;
}

std::optional<CommandResult> build_sheet_output(SendContext& ctx, RuntimeRipJobRequest& request,
                                                const dtf::qtui::PreparationRow& row,
                                                RuntimeOptionalRipOmissions& omissions) {
  ProductQtRuntimeService& service = ctx.service;
  if (row.nest_mode == "vector" || row.nest_mode == "vector_grouped") {
    request.rip_settings.sheet_annotations.item_labels_enabled = false;
  }
  dtf::gui::QtNestingPreviewBuildResult result =
      build_nesting_preview_for_row(service, row, omissions.processed_source_bypass);
  std::string error;
  if (!validate_complete_nesting_result_for_rip(result.nesting, row.title, error)) {
    apply_nest_layout_summary_to_row(service, row.id, result);
    service.state.append_log_line("[WARN] " + error);
    dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
    return reported(service, "rip_layout_incomplete", error);
  }
  if (!result.ok || result.nesting.sheets.empty()) {
    return reported(service, "rip_layout_failed", or_else(result.error, "Could not build RIP sheet layout."));
  }
  std::string naming;
  for (std::size_t s = 0; s < result.nesting.sheets.size() && naming.empty(); ++s) {
    for (const PlacedItem& item : result.nesting.sheets[s].items) {
      if (!item.source_path.empty()) {
        naming = item.source_path;
        break;
      }
    }
    if (s == 0 && naming.empty()) naming = row.subtitle;
  }
  if (naming.empty()) return plain("rip_source_missing", "Selected RIP layout has no source path.");
  if (!apply_runtime_rip_sources_to_sheets(service, result.nesting.sheets, error, request.rip_settings.image_processing,
                                           omissions.alpha_cleanup_omitted, omissions.processed_source_bypass)) {
    return reported(service, "rip_sheet_source_resolve_failed",
                    or_else(error, "Could not resolve processed RIP sheet sources."));
  }
  for (Sheet& sheet : result.nesting.sheets) {
    for (PlacedItem& item : sheet.items) {
      const std::string file = item.source_id.empty() ? item.id : item.source_id;
      apply_optional_auto_upscale_choice(item, request.rip_settings.image_processing, file, omissions);
    }
  }
  if (request.ready_store_output) {
    request.output_base_path = dtf::gui::ready_rip_output_base_path_for_job(request.job_id, request.title).string();
    if (request.output_base_path.empty()) {
      return reported(service, "rip_output_path_failed", working_folder_ready_error());
    }
  } else {
    const std::string stem = row.kind == "nest" ? sanitize_output_stem(request.title) : output_stem_from_source_path(naming);
    if (!compute_effective_output_base_path(naming, stem, service.config.settings, request.output_base_path, &error)) {
      return reported(service, "rip_output_path_failed", or_else(error, "Cannot prepare RIP output base path."));
    }
  }
  const auto count = static_cast<std::int32_t>(std::min<std::size_t>(result.nesting.sheets.size(), INT32_MAX));
  for (std::size_t i = 0; i < result.nesting.sheets.size(); ++i) {
    Sheet& sheet = result.nesting.sheets[i];
    sheet.label = request.title;
    sheet.sheet_index = static_cast<std::int32_t>(std::min<std::size_t>(i, INT32_MAX));
    sheet.sheet_count = count;
  }
  request.sheets = std::move(result.nesting.sheets);
  request.preview_sheets = std::move(result.sheets);
  return std::nullopt;
}

std::optional<CommandResult> build_request(SendContext& ctx, const std::string& target,
                                           std::vector<RuntimeRipJobRequest>& requests) {
  ProductQtRuntimeService& service = ctx.service;
  const auto row_of = [&]() { return find_preparation_row_const(service, target); };
  const dtf::qtui::PreparationRow* row = row_of();
  if (row == nullptr) return plain("rip_target_missing", "Selected RIP item is missing.");
  if (row->kind != "file" && row->kind != "nest") {
    return reported(service, "rip_target_unsupported", "Selected item type cannot be sent to RIP.");
  }
  std::string error;
  if (!ensure_runtime_file_meta_for_row(service, target, error)) {
    return reported(service, "rip_source_metadata_unavailable", or_else(error, "Could not read selected source metadata."));
  }
  row = row_of();
  if (row == nullptr) return plain("rip_target_missing", "Selected RIP item is missing.");
  RuntimeOptionalRipOmissions omissions = optional_rip_omissions_for_files(service, *row);
  if (!validate_processed_effect_crops_ready_for_rip_row(service, *row, error, omissions.processed_source_bypass)) {
    service.state.append_log_line("[WARN] " + error);
    return reported(service, "rip_auto_crop_not_ready", or_else(error, "Auto Crop is not ready for RIP."));
  }
  std::string code;
  if (!validate_runtime_rip_sources_for_row(service, *row, error, code)) {
    service.state.append_log_line("[WARN] " + error);
    return reported(service, or_else(code, "rip_source_guard_failed"), or_else(error, "RIP source is no longer valid."));
  }
  const JobSettings job = effective_job_settings_for_row(service, *row);
  const RipSettings& settings = service.config.settings;
  const bool tavik_target = settings.output_target == "tavik";
  if (tavik_target && !is_tavik_device(job.device)) {
    return reported(service, "tavik_model_required", "Tavik output requires a Tavik model in Job Settings.");
  }
  if (is_tavik_device(job.device) && !tavik_target && settings.output_target != "file") {
    return reported(service, "tavik_output_required", "Choose Tavik output or File Output for a Tavik job.");
  }
  const bool ready_store = tavik_target ? job.tavik.delivery != 0 : (ctx.tcp_target || ctx.direct_target);
  const bool single = row->kind == "file" && row->quantity <= 1 && row->page_count < 2;

  RuntimeRipJobRequest request;
  request.job_id = service.workspace.next_id;
  request.queue_id = "queue:" + std::to_string(request.job_id + 1);
  service.workspace.next_id += 2;
  request.row_id = target;
  request.title = row->title.empty() ? target : row->title;
  request.optional_upscale_choice_allowed = true;
  request.window_handle = ctx.window.window_id;
  request.single_output = single;
  request.rip_settings = settings;
  ImageProcessingSettings& ip = request.rip_settings.image_processing;
  if (!omissions.alpha_cleanup_omitted.empty() && !valid_alpha_optimization_settings(ip)) {
    return reported(service, "rip_invalid_alpha_settings", "Invalid alpha optimization settings; RIP stopped.");
  }
  request.tavik_output = tavik_target;
  if (tavik_target) request.rip_settings.output_file_extension_mode = "auto";
  if (single && (omissions.alpha_cleanup_omitted.count(row->id) != 0 ||
                 (service.workspace.effect_activation.active(ProductGuiPreviewEffectKind::halftone, row->id) &&
                  omissions.processed_source_bypass.count(row->id) == 0))) {
    ip.alpha_optimization_enabled = false;
  }
  if (settings.image_processing.alpha_optimization_enabled) ip.post_upscale_alpha_cleanup_enabled = false;
  request.job_settings = job;
  request.white_separation_message = ui_text(UiTextKey::RipPdfWhiteUnsupported, runtime_effective_language(service));
  request.send_over_tcp = ctx.tcp_target && !tavik_target;
  request.ready_store_output = ready_store;
  for (const dtf::qtui::PreparationRow& file : service.workspace.rows) {
    const bool member = row->kind == "nest" ? (file.kind == "nest_file" && file.parent_id == row->id) : &file == row;
    if (!member) continue;
    const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, file);
    const std::string path = meta != nullptr && !meta->path.empty() ? meta->path : file.subtitle;
    if (is_pdf_file(path)) request.pdf_sources.push_back({path, meta != nullptr ? meta->page_index : file.page_index});
  }
  request.tcp_endpoint = ctx.endpoint;
  request.sheet_width_in = std::max(job.sheet_width_in, 0.01f);
  if (!ready_store && !resolve_file_output_extension(request.rip_settings, job.device, request.output_extension, &error)) {
    return reported(service, "rip_output_extension_invalid", or_else(error, "Cannot resolve the File Output extension."));
  }
  const dtf::qtui::PreparationRow row_copy = *row;
  if (auto refusal = single ? build_single_output(ctx, request, row_copy, omissions)
                            : build_sheet_output(ctx, request, row_copy, omissions)) {
    return refusal;
  }
  const UiLanguage language = runtime_effective_language(service);
  for (const auto& [file_id, keys] : omissions.by_file) {
    const dtf::qtui::PreparationRow* file = find_preparation_row_const(service, file_id);
    if (file == nullptr) return plain("rip_target_missing", "Selected RIP source is missing.");
    if (!ctx.omission_text.empty()) ctx.omission_text += "\n";
    ctx.omission_text += (file->title.empty() ? file->subtitle : file->title) + ": ";
    bool first = true;
    for (const UiTextKey key : keys) {
      ctx.omission_text += (first ? "" : ", ") + ui_text(key, language);
      first = false;
      ctx.omitted_keys.insert(key);
    }
  }
  requests.push_back(std::move(request));
  return std::nullopt;
}

// The versions of every source, taken when the command is accepted: the
// pre-RIP check refuses any source that changed after this moment.
std::optional<CommandResult> capture_versions(ProductQtRuntimeService& service,
                                              const std::vector<RuntimeRipJobRequest>& requests,
                                              std::map<std::string, std::string>& versions) {
  for (const std::string& path : runtime_rip_request_source_paths(requests)) {
    if (versions.count(path) != 0) continue;
    SourceFileVersion version;
    std::string error;
    if (!capture_source_file_version(path, version, &error)) {
      return reported(service, "rip_source_guard_failed", error);
    }
    versions[path] = version.token;
  }
  return std::nullopt;
}

std::optional<CommandResult> ask_optional_choice(SendContext& ctx, const std::vector<std::string>& targets) {
  ProductQtRuntimeService& service = ctx.service;
  const UiLanguage language = runtime_effective_language(service);
  std::string message = ui_text(UiTextKey::RipOptionsBody, language);
  std::string details;
  if (ctx.omission_text.size() > 420) {
    for (const UiTextKey key : ctx.omitted_keys) message += "\n\u2022 " + ui_text(key, language);
    details = ctx.omission_text;
  } else {
    message += "\n\n" + ctx.omission_text;
  }
  const bool go_on = confirm_rip_without_optional_processing(service, ctx.window.window_id, message, details, "");
  const auto revocation = service.send.optional_choice.revocation;
  if (revocation == RuntimeOptionalRipDecision::Revocation::cancelled) {
    return CommandResult{dtf::qtui::kCommandCancelled, "product_gui_runtime.rip_optional_choice_cancelled", "", 0};
  }
  if (revocation == RuntimeOptionalRipDecision::Revocation::interrupted || service.updates.closing) {
    return CommandResult{dtf::qtui::kCommandCancelled, "product_gui_runtime.rip_optional_choice_interrupted", "", 0};
  }
  if (!go_on) return CommandResult{dtf::qtui::kCommandCancelled, "product_gui_runtime.rip_optional_choice_cancelled", "", 0};
  for (const std::string& target : targets) {
    const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, target);
    std::string message_text;
    std::string code;
    if (row == nullptr || !validate_runtime_rip_sources_for_row(service, *row, message_text, code)) {
      return reported(service, "rip_source_guard_drifted", ui_text(UiTextKey::RipOptionsChanged, language));
    }
  }
  service.state.append_log_line("[INFO] Optional processing skipped with approval for this RIP submission.");
  return std::nullopt;
}

}  // namespace

std::vector<std::string> runtime_rip_request_source_paths(const std::vector<RuntimeRipJobRequest>& requests) {
  std::vector<std::string> paths;
  for (const RuntimeRipJobRequest& request : requests) {
    if (!request.source_path.empty()) paths.push_back(request.source_path);
    for (const Sheet& sheet : request.sheets) {
      for (const PlacedItem& item : sheet.items) {
        if (!item.source_path.empty()) paths.push_back(item.source_path);
      }
    }
    for (const ImageSourceRef& pdf : request.pdf_sources) {
      if (!pdf.path.empty()) paths.push_back(pdf.path);
    }
  }
  return paths;
}

std::string working_folder_ready_error() {
  std::string error;
  (void)dtf::gui::prepare_ready_rip_output_store(&error);
  return error.empty() ? "Cannot create a RIP job in the working folder. Check disk space and write access." : error;
}

CommandResult send_to_rip_with_result(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                      const dtf::qtui::UiWindowContext& context, bool) {
  if (service.send.optional_choice.open || service.updates.closing) {
    return plain("rip_optional_choice_inflight", "A RIP options decision is already open.");
  }
  if (runtime_pre_rip_guard_in_progress(service)) {
    return plain("pre_rip_guard_inflight", "Pre-RIP policy check is already running.");
  }
  if (ids.empty()) ids.assign(service.state.selection.preparation_ids.begin(), service.state.selection.preparation_ids.end());
  if (ids.empty()) return plain("rip_selection_empty", "No preparation item is selected for RIP.");

  std::vector<std::string> targets;
  bool nested_skipped = false;
  for (const std::string& id : ids) {
    const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, id);
    if (row == nullptr) return plain("rip_target_missing", "Selected RIP item is missing.");
    if (row->kind == "nest_file") {
      nested_skipped = true;
    } else if (row->kind == "file" || row->kind == "nest") {
      if (std::find(targets.begin(), targets.end(), id) == targets.end()) targets.push_back(id);
    } else {
      return reported(service, "rip_target_unsupported", "Selected item type cannot be sent to RIP.");
    }
  }
  if (targets.empty() && nested_skipped) {
    return reported(service, "rip_nested_file_direct",
                    "Nested files cannot be sent to RIP directly. Select the parent nest to RIP it.");
  }

  SendContext ctx{service, context};
  const RipSettings& settings = service.config.settings;
  ctx.tcp_target = settings_output_target_is_tcp(settings);
  ctx.direct_target = !ctx.tcp_target && settings_output_target_is_direct(settings);
  ctx.endpoint = ctx.tcp_target ? dtf::gui::tcp_output_endpoint_from_settings(settings) : TcpOutputEndpoint{};

  std::vector<RuntimeRipJobRequest> requests;
  for (const std::string& target : targets) {
    if (auto refusal = build_request(ctx, target, requests)) return *refusal;
  }
  for (const RuntimeRipJobRequest& request : requests) {
    const std::string rejection = printer_output_profile_rejection(request.rip_settings, request.job_settings.icc);
    if (!rejection.empty()) return reported(service, "invalid_printer_output_icc", rejection);
  }
  std::map<std::string, std::string> versions;
  if (auto refusal = capture_versions(service, requests, versions)) return *refusal;
  if (!ctx.omission_text.empty()) {
    if (auto refusal = ask_optional_choice(ctx, targets)) return *refusal;
  }
  return start_runtime_pre_rip_guard_task(service, std::move(requests), context, std::move(versions));
}

}  // namespace dtf::gui::runtime
