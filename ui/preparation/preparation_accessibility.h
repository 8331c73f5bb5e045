#pragma once

// What screen readers get for the preparation list: the size line of a
// card is a push button whose press edits the size.

namespace dtf::qtui {

// Installs the factory once per process; later calls do nothing.
void install_preparation_accessibility_factory();

}  // namespace dtf::qtui
