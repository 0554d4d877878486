#pragma once

// What a station under a service manager tells it (systemd's notification protocol, through
// libsystemd's sd_notify): started, how it goes, still alive, stopping. Without a manager that
// listens (no NOTIFY_SOCKET), and on Windows, nothing is sent.

#include <string>

namespace qv20 {

// Serving has begun ("READY=1"), with the first status line.
void notify_ready(const std::string& status);
// The status line that `systemctl status` shows ("served 41: 39 pass, 2 fail; 3 running").
void notify_status(const std::string& status);
// "WATCHDOG=1" when the manager asked for it (WatchdogSec=), at most once per quarter of its
// interval; called at every look at the bus.
void notify_alive();
// The stop has begun ("STOPPING=1").
void notify_stopping();

}  // namespace qv20
