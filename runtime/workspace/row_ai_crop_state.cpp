#include "runtime/workspace/row_ai_crop_state.h"

#include <algorithm>

#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

bool ProductGuiProcessedEffectCropPendingQueueSession::enqueue(const std::string& row_id) {
  if (row_id.empty() || !queued_.insert(row_id).second) return false;
  order_.push_back(row_id);
  return true;
}

std::optional<std::string> ProductGuiProcessedEffectCropPendingQueueSession::take_next() {
  if (order_.empty()) return std::nullopt;
  std::string id = std::move(order_.front());
  order_.pop_front();
  queued_.erase(id);
  return id;
}

void ProductGuiProcessedEffectCropPendingQueueSession::remove(const std::string& row_id) {
  if (queued_.erase(row_id) == 0) return;
  order_.erase(std::remove(order_.begin(), order_.end(), row_id), order_.end());
}

void ProductGuiProcessedEffectCropPendingQueueSession::transfer_row(const std::string& old_id,
                                                                   const std::string& new_id) {
  if (old_id.empty() || new_id.empty() || old_id == new_id) return;
  remap_rows(RuntimeRowIdRemap{{old_id, new_id}});
}

void ProductGuiProcessedEffectCropPendingQueueSession::remap_rows(const RuntimeRowIdRemap& remap) {
  remap_row_membership(queued_, remap);
  for (std::string& id : order_) id = remapped_row_id(id, remap);
}

RuntimeAiUpscaleState preview_ai_state_for_row_const(const ProductQtRuntimeService& service, const std::string& row_id) {
  auto it = service.workspace.ai_states.find(row_id);
  return it == service.workspace.ai_states.end() ? RuntimeAiUpscaleState{} : it->second;
}

void forget_processed_effect_crop_for_row(ProductQtRuntimeService& service, const std::string& row_id) {
  service.workspace.crops.forget(row_id);
  service.workspace.crop_queue.remove(row_id);
}

}  // namespace dtf::gui::runtime
