#pragma once

#include <memory>
#include <string>
#include <vector>

#include <umockdev.h>

#include "tools/qv20-sim/board.h"
#include "tools/qv20-sim/event_log.h"
#include "tools/qv20-sim/script.h"
#include "tools/qv20-sim/usbfs_node.h"

namespace qv20sim {

// The virtual USB bus: the umockdev testbed with every board's sysfs entry and device node,
// the GLib timers that make replies ready and writers come back, and the leaving of boards.
// The timers run on the main loop and the ioctl handlers on umockdev's worker thread; each
// entry holds sim_lock() for all it does, as do start, finish and destruction.
class Bus {
  public:
    // The device numbers of bus 1 that devices get; 1 is the root hub's.
    static constexpr int FIRST_DEVNUM = 2;
    static constexpr int LAST_DEVNUM = 127;

    Bus(const Script& script, int board_count, EventLog& log);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Creates the testbed (which sets UMOCKDEV_DIR) and plugs in every board.
    void start();
    // Scripted things never reached, then one summary line per board.
    void finish();

  private:
    struct OldNode {
        int devnum = 0;
        std::unique_ptr<UsbfsNode> node;
    };
    struct Slot {
        std::unique_ptr<Board> board;
        std::unique_ptr<UsbfsNode> node;
        // Nodes of earlier plug-ins and enumerations: they answer ENODEV while still open.
        std::vector<OldNode> old_nodes;
        std::string syspath;
        int devnum = 0;
        IoctlCounts counts;
        guint return_timer = 0;
        // One per scripted plug event, 0 once it fired.
        std::vector<guint> plug_timers;
    };
    struct PlugTicket {
        Bus* bus;
        Slot* slot;
        std::size_t event;
    };
    struct ReturnTicket {
        Bus* bus;
        Slot* slot;
    };

    int take_devnum();
    bool devnum_held(int devnum) const;
    void plug_in(Slot& slot);
    void plug_in_hub(const std::string& port);
    std::string sysfs_name(const std::string& port) const;
    std::string add_usb_device(const std::string& port, int devnum,
                               std::vector<uint8_t> descriptors);
    void service();
    void depart(Slot& slot);
    void arm_reply_timer();
    static gboolean on_reply_timer(gpointer self);
    static gboolean on_poll(gpointer self);
    static gboolean on_return(gpointer ticket);
    void arm_plug_timers(Slot& slot);
    static gboolean on_plug(gpointer ticket);

    EventLog& log_;
    UMockdevTestbed* testbed_ = nullptr;
    std::string root_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::string> hub_ports_;
    std::vector<int> hub_devnums_;
    int next_devnum_ = FIRST_DEVNUM;
    guint reply_timer_ = 0;
    uint64_t reply_deadline_ = 0;
    guint poll_timer_ = 0;
    bool servicing_ = false;
};

}  // namespace qv20sim
