#pragma once

// The service's preview members: the preview coordinator, the nesting,
// detail and processed preview sessions and stores, the AI-upscale preview
// tasks.

namespace dtf::gui::runtime {

struct PreviewState {};

}  // namespace dtf::gui::runtime
