#pragma once

// One RIP job as the runtime hands it to a worker, and what the worker hands
// back. Both are movable values; a request carries copies of the settings it
// needs, so the worker never reads runtime state.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/types/sheet.h"
#include "core/types/source_crop_rect.h"
#include "imaging/formats/png/png_hdr.h"
#include "imaging/sources/image_types.h"
#include "output/tcp/tcp_output_endpoint.h"
#include "rip/driver/rip_hardware_profile.h"
#include "runtime/contract/preview_model.h"
#include "runtime/contract/queue_row_state_kind.h"
#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"

namespace dtf {
class OutputPathLease;
}

namespace dtf::gui::runtime {

class ProductGuiRipSourceSnapshotBatch;

using PngColourProvenanceMap = std::map<std::string, std::shared_ptr<const PngDerivedColour>>;

struct RuntimeRipJobRequest {
  std::uint64_t job_id = 0;
  std::string queue_id;  // "queue:" + (job_id + 1)
  std::string row_id;    // the file or nest row sent
  std::string title;     // the row's title, or row_id when empty
  bool single_output = false;
  std::string source_path;  // single outputs only
  std::optional<SourceCropRect> source_crop;
  std::string output_path;    // single outputs; deconfliction may replace it
  std::vector<Sheet> sheets;  // sheet outputs only
  std::vector<ImageSourceRef> pdf_sources;
  std::string white_separation_message;
  std::string output_base_path;  // sheet outputs; deconfliction may replace it
  std::string output_extension;
  float print_width_in = 0.0f;
  float print_height_in = 0.0f;
  float sheet_width_in = 0.0f;
  RipSettings rip_settings;
  JobSettings job_settings;
  bool send_over_tcp = false;
  bool ready_store_output = false;
  bool tavik_output = false;
  bool deconflict_applied = false;
  // A failed optional pre-RIP upscale hands the request back so that the
  // operator may continue without that step.
  bool optional_upscale_choice_allowed = false;
  std::uint64_t window_handle = 0;
  std::shared_ptr<OutputPathLease> output_path_lease;
  TcpOutputEndpoint tcp_endpoint;
  std::vector<dtf::qtui::PreviewSheet> preview_sheets;
  std::shared_ptr<ProductGuiRipSourceSnapshotBatch> snapshot_batch;
  std::shared_ptr<const PngColourProvenanceMap> png_colour_provenance;
  std::vector<std::shared_ptr<const PngDerivedColour>> png_snapshot_bindings;
  RipJobWeightEstimate weight;
};

struct RuntimeRipJobCompletion {
  std::uint64_t job_id = 0;
  std::string queue_id;
  std::string row_id;
  std::string title;
  bool succeeded = false;
  bool cancelled = false;       // both false: failed
  std::string message;          // the worker's error text
  std::string failure_context;  // the RIP failure context document
  std::string detail;           // the operator-facing failure detail
  // 0 an ordinary failure; 1 the AI upscaler's Vulkan interface is missing.
  std::uint8_t failure_kind = 0;
  std::string optional_failure_key;  // the source whose optional processing failed
  bool alpha_option_dropped = false;
  std::optional<RuntimeRipJobRequest> retry_request;  // only when it may be retried without the optional step
  bool retry_declined = false;  // a retry request was dropped without asking (row gone, cancelling, closing)
  std::string ready_message;
  dtf::qtui::QueueRowStateKind ready_state = dtf::qtui::QueueRowStateKind::ready;
  bool sendable = false;
  bool save_to_folder = false;
  bool file_export = false;
  bool deconflict_applied = false;
  bool auto_send = false;
  std::optional<JobSettings> tavik_job;
  std::vector<std::string> prn_checksums;  // one SHA-256 hex per output of a vendor-printer job
  std::vector<std::string> outputs;
  std::vector<dtf::qtui::PreviewSheet> preview_sheets;
};

}  // namespace dtf::gui::runtime
