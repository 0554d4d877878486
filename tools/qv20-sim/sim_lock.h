#pragma once

#include <mutex>

namespace qv20sim {

// umockdev runs the ioctl handlers on its testbed's worker thread, while the board timers and
// the client polling run on the main loop. Every entry into the boards' state takes this lock;
// it is recursive because a handler may service the bus and a timer may complete a transfer.
inline std::recursive_mutex& sim_lock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace qv20sim
