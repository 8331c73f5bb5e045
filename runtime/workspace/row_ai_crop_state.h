#pragma once

// Per-row preview state that many workspace operations read: the AI upscale
// preview of a row (with the task session that runs its upscales) and the
// processed-effect crop of a row (with the queue of rows waiting for one).
// GUI thread only; a task's cancel flag is shared with its worker.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/contract/preview_model.h"
#include "runtime/workspace/row_rekey.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

struct RuntimeAiUpscaleState {
  bool active = false;   // the AI preview is switched on
  bool pending = false;  // a result is awaited
  std::uint64_t revision = 0;  // raised at every switch and failure; only results of the current one count
  std::string output_path;
  std::string error;
  dtf::qtui::PreviewImage preview;

  // Switched on, not waiting, and holding a valid image.
  bool usable() const { return active && !pending && preview.valid(); }
};

// One AI upscale per row at a time.
template <typename Completion>
class ProductGuiAiUpscalePreviewTaskSession {
 public:
  struct Task {
    std::string row_id;
    std::uint64_t revision = 0;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::future<Completion> future;
  };

  // Refuses an empty id, flag or future, and a row that already has a task.
  bool start(std::string row_id, std::uint64_t revision, std::shared_ptr<std::atomic<bool>> cancel,
             std::future<Completion> future) {
    if (row_id.empty() || !cancel || !future.valid() || tasks_.count(row_id) != 0) return false;
    Task task{row_id, revision, std::move(cancel), std::move(future)};
    tasks_.emplace(std::move(row_id), std::move(task));
    return true;
  }
  bool contains(const std::string& row_id) const { return tasks_.count(row_id) != 0; }
  // Removes the row's task when its worker has finished (or never started).
  bool erase_if_ready(const std::string& row_id) {
    auto it = tasks_.find(row_id);
    if (it == tasks_.end()) return false;
    std::future<Completion>& future = it->second.future;
    if (future.valid() && future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    tasks_.erase(it);
    return true;
  }
  // The tasks whose results are ready, taken out of the session.
  std::vector<Task> take_ready() {
    std::vector<Task> ready;
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      if (it->second.future.valid() && it->second.future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        ready.push_back(std::move(it->second));
        it = tasks_.erase(it);
      } else {
        ++it;
      }
    }
    return ready;
  }
  std::map<std::string, Task>& tasks() { return tasks_; }
  const std::map<std::string, Task>& tasks() const { return tasks_; }

 private:
  std::map<std::string, Task> tasks_;
};

// A crop in the pixels of a reference bitmap, with that bitmap's size.
struct ProductGuiSessionCrop {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t image_width = 0;
  std::uint32_t image_height = 0;

  bool usable() const { return width != 0 && height != 0 && image_width != 0 && image_height != 0; }
  bool operator==(const ProductGuiSessionCrop&) const = default;
};

template <typename Crop>
struct ProductGuiProcessedEffectCropStore {
  std::map<std::string, Crop> crops;
  std::set<std::string> ready;    // the row's crop is current
  std::set<std::string> pending;  // wanted and not yet found
  std::map<std::string, std::string> errors;

  std::optional<Crop> crop(const std::string& row_id) const {
    auto it = crops.find(row_id);
    if (it == crops.end()) return std::nullopt;
    return it->second;
  }
  void forget(const std::string& row_id) {
    crops.erase(row_id);
    ready.erase(row_id);
    pending.erase(row_id);
    errors.erase(row_id);
  }
  // The row's crop, flags and error follow it to its new id.
  void transfer_row(const std::string& old_id, const std::string& new_id) {
    if (old_id.empty() || new_id.empty() || old_id == new_id) return;
    remap_rows(RuntimeRowIdRemap{{old_id, new_id}});
  }
  void remap_rows(const RuntimeRowIdRemap& remap) {
    remap_map(crops, remap);
    remap_row_membership(ready, remap);
    remap_row_membership(pending, remap);
    remap_map(errors, remap);
  }
  template <typename Value>
  static void remap_map(std::map<std::string, Value>& map, const RuntimeRowIdRemap& remap) {
    rekey_rows_old_wins(map, remap);
  }
};

// First in, first out; an id is queued at most once at a time.
class ProductGuiProcessedEffectCropPendingQueueSession {
 public:
  bool enqueue(const std::string& row_id);
  std::optional<std::string> take_next();
  void remove(const std::string& row_id);
  bool contains(const std::string& row_id) const { return queued_.count(row_id) != 0; }
  // Queued ids follow their rows to new ids, keeping their places.
  void transfer_row(const std::string& old_id, const std::string& new_id);
  void remap_rows(const RuntimeRowIdRemap& remap);
  std::size_t size() const { return order_.size(); }

 private:
  std::deque<std::string> order_;
  std::set<std::string> queued_;
};

// The row's AI upscale state (a default state when it has none).
RuntimeAiUpscaleState preview_ai_state_for_row_const(const ProductQtRuntimeService& service, const std::string& row_id);
// Drops the row's crop, its bookkeeping and its place in the crop queue.
void forget_processed_effect_crop_for_row(ProductQtRuntimeService& service, const std::string& row_id);

}  // namespace dtf::gui::runtime
