#pragma once

// Everything of the library that lives from load to unload, in one object so
// that the order of teardown is explicit: at unload the notification listener
// stops first (no new notifications), then the notification worker finishes
// its running callback and drops its queue, and only then are the printers
// released, whose destructors still reach the (stopped) listener and worker.

#include "sdk/media_service/media_server.h"
#include "sdk/media_service/notification_dispatcher.h"
#include "sdk/media_service/printer_manager.h"
#include "sdk/media_service/udp_receiver.h"

namespace msc {

struct LibraryState {
  static LibraryState& Instance();
  ~LibraryState();

  UDPReceiver receiver;
  NotificationDispatcher dispatcher;
  PseudoPrinterManager manager;
  PseudoMediaServer media_server;
};

}  // namespace msc
