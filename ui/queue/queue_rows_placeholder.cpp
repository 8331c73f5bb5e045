// Stands in until queue rows are presented: order kept, no signature.
#include "ui/queue/queue_rows.h"

namespace dtf::qtui {

void sort_queue_rows_by_live_order(std::vector<QueueRow>&) {}

std::uint64_t queue_rows_signature(const std::vector<QueueRow>&, UiLanguage) { return 0; }

}  // namespace dtf::qtui
