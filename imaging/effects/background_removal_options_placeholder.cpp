// Stands in until the background-removal options get their range rules:
// the options pass unchanged.
#include "imaging/effects/background_removal_options.h"

namespace dtf {

BackgroundRemovalOptions normalize_background_removal_options(BackgroundRemovalOptions options) { return options; }

}  // namespace dtf
