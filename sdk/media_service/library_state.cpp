#include "sdk/media_service/library_state.h"

namespace msc {

LibraryState& LibraryState::Instance() {
  static LibraryState state;
  return state;
}

LibraryState::~LibraryState() {
  receiver.Shutdown();
  dispatcher.Shutdown();
  manager.Clear();
}

}  // namespace msc
