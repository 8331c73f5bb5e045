// Stands in until the splitter draws its own handles: a plain splitter.
#include "ui/main_window/resize_splitter.h"

namespace dtf::qtui {

ResizeSplitter::ResizeSplitter(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent) {}

ResizeSplitter::~ResizeSplitter() = default;

}  // namespace dtf::qtui
