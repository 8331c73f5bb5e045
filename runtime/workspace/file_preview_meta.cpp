#include "runtime/workspace/file_preview_meta.h"

#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/preparation_rows.h"

namespace dtf::gui::runtime {

void ProductGuiFilePreviewStore::set_metadata(const std::string& row_id, RuntimeFilePreviewMeta meta) {
  auto it = metadata_.find(row_id);
  if (it != metadata_.end() && it->second.has_source_identity && !meta.has_source_identity) {
    meta.source_identity = it->second.source_identity;
    meta.has_source_identity = true;
  }
  metadata_[row_id] = std::move(meta);
}

const RuntimeFilePreviewMeta* ProductGuiFilePreviewStore::metadata(const std::string& row_id) const {
  auto it = metadata_.find(row_id);
  return it == metadata_.end() ? nullptr : &it->second;
}

RuntimeFilePreviewMeta* ProductGuiFilePreviewStore::metadata(const std::string& row_id) {
  auto it = metadata_.find(row_id);
  return it == metadata_.end() ? nullptr : &it->second;
}

RuntimeFilePreviewMeta& ProductGuiFilePreviewStore::metadata_or_default(const std::string& row_id) {
  return metadata_[row_id];
}

void ProductGuiFilePreviewStore::transfer(const std::string& old_id, const std::string& new_id) {
  if (old_id == new_id) return;
  auto it = metadata_.find(old_id);
  if (it == metadata_.end()) return;
  RuntimeFilePreviewMeta meta = std::move(it->second);
  metadata_.erase(it);
  metadata_[new_id] = std::move(meta);
}

const RuntimeFilePreviewMeta* preview_meta_for_row(const ProductQtRuntimeService& service,
                                                   const dtf::qtui::PreparationRow& row) {
  const ProductGuiFilePreviewStore& store = service.workspace.file_previews;
  if (const RuntimeFilePreviewMeta* own = store.metadata(row.id)) return own;
  if (row.kind != "nest_file") return nullptr;
  return store.metadata(nested_source_id_from_row_id(row.id, row.parent_id));
}

const RuntimeFilePreviewMeta* preview_meta_for_row_id(const ProductQtRuntimeService& service, std::string_view row_id) {
  const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, row_id);
  return row == nullptr ? nullptr : preview_meta_for_row(service, *row);
}

void record_runtime_source_identity(ProductQtRuntimeService& service, const std::string& row_id,
                                    const SourceIdentitySnapshot& identity) {
  RuntimeFilePreviewMeta& meta = service.workspace.file_previews.metadata_or_default(row_id);
  meta.source_identity = identity;
  meta.has_source_identity = true;
  if (!meta.path.empty()) return;
  if (const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, row_id)) {
    meta.path = !row->thumbnail_path.empty() ? row->thumbnail_path : row->subtitle;
    meta.page_index = row->page_index;
    meta.page_count = row->page_count > 1 ? row->page_count : 1;
  }
}

}  // namespace dtf::gui::runtime
