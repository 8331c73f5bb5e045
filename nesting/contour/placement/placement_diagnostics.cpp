// The placement worker's one-line diagnostics summary.

#include <locale>
#include <sstream>

#include "nesting/contour/placement/placement_worker_records.h"

namespace dtf {

std::string experimental_contour_placement_worker_diagnostics_summary(
    const ExperimentalContourPlacementWorkerDiagnostics& d) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  // Doubles in the stream's default form (six significant digits), flags as
  // 0 or 1.
  auto flag = [](bool b) { return b ? 1 : 0; };
  out << "input_parts=" << d.input_parts << ", cancelled=" << flag(d.cancelled) << ", valid_parts=" << d.valid_parts
      << ", invalid_parts=" << d.invalid_parts << ", sheets=" << d.sheets << ", placed=" << d.placed
      << ", unplaced=" << d.unplaced << ", placement_passes=" << d.placement_passes << ", attempts=" << d.attempts
      << ", first_vertices=" << d.first_vertices << ", candidate_vertices=" << d.candidate_vertices
      << ", render_frame_rejects=" << d.render_frame_rejects << ", bin_nfp_missing=" << d.bin_nfp_missing
      << ", pair_nfp_missing=" << d.pair_nfp_missing << ", final_nfp_empty=" << d.final_nfp_empty
      << ", nfp_requested=" << d.nfp.requested << ", nfp_unique=" << d.nfp.unique
      << ", nfp_generated=" << d.nfp.generated << ", nfp_cache_hits=" << d.nfp.cache_hits
      << ", nfp_canonical_hits=" << d.nfp.canonical_hits << ", nfp_canonicalized=" << d.nfp.canonicalized
      << ", nfp_cache_size=" << d.nfp.cache_size << ", nfp_ms=" << d.nfp_ms << ", placement_ms=" << d.placement_ms
      << ", materialize_ms=" << d.materialize_ms << ", elapsed_ms=" << d.elapsed_ms;

  if (d.repeated_row_compaction_measured || d.repeated_row_compaction_moves != 0 ||
      d.repeated_row_compaction_ms != 0) {
    out << ", repeated_row_compaction=" << (d.repeated_row_compaction_measured ? "measured" : "not_run")
        << ", repeated_row_compaction_moves=" << d.repeated_row_compaction_moves
        << ", repeated_row_compaction_ms=" << d.repeated_row_compaction_ms;
  }
  if (d.repeated_template_measured || d.repeated_template_ms != 0 || d.repeated_template_selected ||
      d.repeated_template_fitness != 0.0 || d.repeated_baseline_fitness != 0.0) {
    out << ", repeated_template=" << (d.repeated_template_selected ? "selected" : "measured")
        << ", repeated_template_ms=" << d.repeated_template_ms
        << ", repeated_template_fitness=" << d.repeated_template_fitness
        << ", repeated_baseline_fitness=" << d.repeated_baseline_fitness
        << ", repeated_template_capacity=" << d.repeated_template_capacity
        << ", repeated_template_rows=" << d.repeated_template_rows
        << ", repeated_template_height=" << d.repeated_template_height
        << ", repeated_baseline_height=" << d.repeated_baseline_height;
  }
  // NaN differs from 0 here, as it does from everything.
  auto nonzero = [](double v) { return !(v == 0.0); };
  if (nonzero(d.repeated_adjustment) || nonzero(d.repeated_empty_strip) || nonzero(d.repeated_envelope_empty) ||
      nonzero(d.repeated_row_left_gap) || nonzero(d.repeated_row_slack) ||
      nonzero(d.repeated_sparse_last_row_slack) || nonzero(d.repeated_interlock) || d.repeated_rows != 0) {
    out << ", repeated_adjustment=" << d.repeated_adjustment << ", repeated_empty_strip=" << d.repeated_empty_strip
        << ", repeated_envelope_empty=" << d.repeated_envelope_empty
        << ", repeated_row_left_gap=" << d.repeated_row_left_gap << ", repeated_rows=" << d.repeated_rows
        << ", repeated_row_slack=" << d.repeated_row_slack
        << ", repeated_sparse_last_row_slack=" << d.repeated_sparse_last_row_slack
        << ", repeated_interlock=" << d.repeated_interlock;
  }
  if (!d.notes.empty()) out << ", note=" << d.notes.front();
  return out.str();
}

}  // namespace dtf
