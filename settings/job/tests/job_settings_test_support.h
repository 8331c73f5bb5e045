#pragma once

#include <string>

#include "settings/job/job_settings.h"

namespace dtf::testing {

// The default job switched to the R600, print mode 2 on media MDX1, with
// its ICC output /p/media.icc confirmed as the choice for that mode and
// media.
inline JobSettings tavik_r600_job_with_confirmed_output() {
  JobSettings job = make_job_settings(RipSettings{}, IccSettings{});
  restore_tavik_printer_settings(job, PrinterBackend::TavikR600);
  tavik::Settings settings = job.tavik;
  settings.print_mode_index = 2;
  settings.mdx_id = "MDX1";
  select_tavik_media_settings(job, settings);
  job.icc.enabled = true;
  job.icc.output_profile = "/p/media.icc";
  job.tavik_profile = tavik::ProfileBinding{tavik::Model::r600, 2, "MDX1", "/p/media.icc", std::string(64, 'a')};
  confirm_tavik_output_choice(job);
  return job;
}

}  // namespace dtf::testing
