#include "rip/driver/stream_rip.h"

#include <new>

#include "core/foundation/logger.h"
#include "rip/compositor/strip_compositor.h"
#include "rip/driver/memory_budget_pool.h"
#include "rip/driver/sheet_rip_run.h"

namespace dtf {

SheetRipRun::SheetRipRun(StreamRip& rip, const Sheet& sheet, const std::string& output_path,
                         const StreamRipConfig& config, const RipSettings& settings, RipAllocationContext& context)
    : rip_(rip), input_sheet_(sheet), output_path_(output_path), config_(config), settings_(settings),
      context_(context), callbacks_(rip) {}

SheetRipRun::~SheetRipRun() {
  // A failed or cancelled sheet never keeps its claim; releasing an owner
  // that holds none is accepted by the pool.
  if (pool_ != nullptr) pool_->release_working(&pool_);
}

void SheetRipRun::run() {
  set_up();
  plan_working_memory();
  render();
}

void SheetRipRun::report(std::int32_t current, std::int32_t total, float percent, std::string message) const {
  if (rip_.progress) rip_.progress(ProgressInfo{current, total, percent, std::move(message)});
}

void SheetRipRun::cancel_point() const {
  if (rip_.cancel_requested && rip_.cancel_requested()) {
    Logger::instance().log(LogLevel::INFO, "StreamRip: cancelled.");
    throw RipCancelledError("RIP cancelled");
  }
}

void StreamRip::rip_nesting(const Sheet& sheet, const std::string& output_path, const StreamRipConfig& config,
                            const RipSettings& settings) {
  RipAllocationContext context;
  context.stage = "sheet_setup";
  observe_rip_allocation(context, [&] { rip_nesting_impl(sheet, output_path, config, settings, context); });
}

void StreamRip::rip_nesting_impl(const Sheet& sheet, const std::string& output_path, const StreamRipConfig& config,
                                 const RipSettings& settings, RipAllocationContext& context) {
  SheetRipRun(*this, sheet, output_path, config, settings, context).run();
}

}  // namespace dtf
