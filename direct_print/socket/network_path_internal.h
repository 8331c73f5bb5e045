#pragma once

#include <sys/socket.h>

#include "direct_print/socket/connect_diagnostics.h"

namespace dtf::direct_print {

// A snapshot of the local network path of socket `fd`. During a connect the
// socket passes the remote address, so that a still unspecified local
// address is replaced by the source the route to the remote would use; for
// an established connection it passes none. Never fails: what cannot be
// learned stays empty, and every descriptor and interface list opened here
// is released before it returns.
DirectPrintNetworkPathSnapshot capture_network_path(int fd, const sockaddr* remote, socklen_t remote_length);

}  // namespace dtf::direct_print
