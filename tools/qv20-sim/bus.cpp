#include "tools/qv20-sim/bus.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/qv20-sim/descriptors.h"
#include "tools/qv20-sim/sim_lock.h"

namespace qv20sim {

namespace {

// How often open files are checked for having been closed (umockdev does not tell).
constexpr guint CLIENT_POLL_MS = 10;

uint64_t now_ms() {
    return static_cast<uint64_t>(g_get_monotonic_time() / 1000);
}

std::string dev_path(int devnum) {
    char text[40];
    std::snprintf(text, sizeof text, "/dev/bus/usb/001/%03d", devnum);
    return text;
}

}  // namespace

// Boards beyond the end of the script's list get a default BoardScript: with two entries and three
// boards, board 2 runs on defaults.
Bus::Bus(const Script& script, int board_count, EventLog& log) : log_(log) {
    const std::vector<std::string> ports = board_ports(script, board_count);
    hub_ports_ = hub_ports(ports);
    for (std::size_t k = 0; k < ports.size(); ++k) {
        auto slot = std::make_unique<Slot>();
        BoardScript board_script = k < script.boards.size() ? script.boards[k] : BoardScript{};
        slot->board =
            std::make_unique<Board>(static_cast<int>(k), ports[k], std::move(board_script), log);
        slots_.push_back(std::move(slot));
    }
}

// Timers go first because their callbacks point at this bus and its slots; removing a source also
// frees its ticket. An id of 0 means there is no source. The slots and their nodes go before the
// testbed they were attached to.
Bus::~Bus() {
    std::lock_guard<std::recursive_mutex> guard(sim_lock());
    for (auto& slot : slots_) {
        if (slot->return_timer != 0) {
            g_source_remove(slot->return_timer);
        }
        for (guint timer : slot->plug_timers) {
            if (timer != 0) {
                g_source_remove(timer);
            }
        }
    }
    if (reply_timer_ != 0) {
        g_source_remove(reply_timer_);
    }
    if (poll_timer_ != 0) {
        g_source_remove(poll_timer_);
    }
    slots_.clear();
    g_clear_object(&testbed_);
}

void Bus::start() {
    std::lock_guard<std::recursive_mutex> guard(sim_lock());
    testbed_ = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    root_ = root;
    g_free(root);
    const std::string bus_dir = root_ + "/dev/bus/usb/001";
    if (g_mkdir_with_parents(bus_dir.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot create " + bus_dir + ": " + std::strerror(errno));
    }
    // Hubs come before boards, so that a board's parent entry exists when the board is added below
    // it; hubs therefore take the lowest device numbers, from 2 up.
    for (const auto& port : hub_ports_) {
        plug_in_hub(port);
    }
    for (auto& slot : slots_) {
        const auto& plug = slot->board->script().plug;
        // A first event that plugs in means the board is away until then; with no events, or a
        // pull-out first, it starts on the bus.
        if (!plug.empty() && !plug.front().out) {
            slot->board->start_unplugged();
        } else {
            plug_in(*slot);
        }
        arm_plug_timers(*slot);
    }
    poll_timer_ = g_timeout_add(CLIENT_POLL_MS, &Bus::on_poll, this);
}

// The sysfs name of a device at `port`: below its hub's entry, as the kernel files it
// ("usb1/1-1/1-1.2"). libusb takes the device's port from the end of the name and finds its
// parent by the name without that port.
std::string Bus::sysfs_name(const std::string& port) const {
    // Port 1-1.2.3 is cut at its last dot to 1-1.2 and then to 1-1, which gives
    // usb1/1-1/1-1.2/1-1.2.3.
    const auto dot = port.rfind('.');
    if (dot == std::string::npos) {
        return "usb1/" + port;
    }
    return sysfs_name(port.substr(0, dot)) + "/" + port;
}

std::string Bus::add_usb_device(const std::string& port, int devnum,
                                std::vector<uint8_t> descriptors) {
    const std::string node_path = dev_path(devnum);
    const std::string devnum_text = std::to_string(devnum);
    char devnum3[8];
    std::snprintf(devnum3, sizeof devnum3, "%03d", devnum);
    const std::string name = sysfs_name(port);
    // Two lists of names and values, each closed by a nullptr: sysfs attributes, then uevent
    // properties. Device 7 is "7" in the first and "007" in the second.
    gchar* syspath = umockdev_testbed_add_device(
        testbed_, "usb", name.c_str(), nullptr, "busnum", "1", "devnum", devnum_text.c_str(),
        "speed", "480", "bConfigurationValue", "1", nullptr, "DEVTYPE", "usb_device", "DEVNAME",
        node_path.c_str(), "BUSNUM", "001", "DEVNUM", devnum3, nullptr);
    if (syspath == nullptr) {
        throw std::runtime_error("cannot add the device at " + port + " to the testbed");
    }
    std::string path = syspath;
    g_free(syspath);
    umockdev_testbed_set_attribute_binary(testbed_, path.c_str(), "descriptors", descriptors.data(),
                                          static_cast<gint>(descriptors.size()));
    return path;
}

// A hub only has to be listed: libusb reads its descriptors from sysfs and never opens it.
void Bus::plug_in_hub(const std::string& port) {
    hub_devnums_.push_back(take_devnum());
    add_usb_device(port, hub_devnums_.back(), hub_descriptors());
}

// A number is held by a device on the bus, and by the node of a departed one that a program
// still has open: two handlers cannot serve one path.
bool Bus::devnum_held(int devnum) const {
    if (std::find(hub_devnums_.begin(), hub_devnums_.end(), devnum) != hub_devnums_.end()) {
        return true;
    }
    for (const auto& slot : slots_) {
        if (slot->node && slot->devnum == devnum) {
            return true;
        }
        for (const auto& old : slot->old_nodes) {
            if (old.devnum == devnum && old.node->has_clients()) {
                return true;
            }
        }
    }
    return false;
}

// Numbers are handed out as the kernel does: round the bus from the one after the last given,
// skipping those held, so that a number comes back only after the others had their turn. libusb
// keeps a device number in eight bits and tells devices apart by it.
int Bus::take_devnum() {
    for (int tried = FIRST_DEVNUM; tried <= LAST_DEVNUM; ++tried) {
        const int devnum = next_devnum_;
        next_devnum_ = devnum >= LAST_DEVNUM ? FIRST_DEVNUM : devnum + 1;
        if (devnum_held(devnum)) {
            continue;
        }
        const std::string path = dev_path(devnum);
        for (auto& slot : slots_) {
            auto& old = slot->old_nodes;
            const auto stale = [&](const OldNode& n) { return n.devnum == devnum; };
            if (std::any_of(old.begin(), old.end(), stale)) {
                GError* error = nullptr;
                if (!umockdev_testbed_detach_ioctl(testbed_, path.c_str(), &error)) {
                    std::string text = "cannot free " + path + ": ";
                    text += error != nullptr ? error->message : "unknown error";
                    g_clear_error(&error);
                    throw std::runtime_error(text);
                }
                old.erase(std::remove_if(old.begin(), old.end(), stale), old.end());
            }
        }
        return devnum;
    }
    throw std::runtime_error("every device number of the bus is taken");
}

void Bus::plug_in(Slot& slot) {
    Board& board = *slot.board;
    slot.devnum = take_devnum();
    const std::string node_path = dev_path(slot.devnum);
    slot.node =
        std::make_unique<UsbfsNode>(board, root_ + node_path, slot.counts, [this] { service(); });
    slot.node->attach(testbed_, node_path);
    slot.syspath = add_usb_device(board.port(), slot.devnum,
                                  board_descriptors(board.script().serial.has_value()));
}

// Hands over the replies that are due before it looks at departures, so a reply ready at that
// moment still reaches the host. A nested call loses no reply: arm_reply_timer() runs after the
// loop and waits 0 ms for one that is already due.
void Bus::service() {
    if (servicing_) {
        return;  // completing a URB may call back in here
    }
    servicing_ = true;
    for (auto& slot : slots_) {
        if (!slot->node) {
            continue;  // away on re-enumeration
        }
        for (const auto& done : slot->board->poll(now_ms())) {
            slot->node->complete(done);
        }
        if (slot->board->departure() != Departure::none) {
            depart(*slot);
        }
    }
    servicing_ = false;
    arm_reply_timer();
}

void Bus::depart(Slot& slot) {
    const bool returns = slot.board->departure() == Departure::reenumerate;
    for (const auto& done : slot.board->leave()) {
        slot.node->complete(done);
    }
    umockdev_testbed_remove_device(testbed_, slot.syspath.c_str());
    slot.old_nodes.push_back({slot.devnum, std::move(slot.node)});
    if (returns) {
        const uint32_t delay =
            slot.board->script().reenumerate_delay_ms.value_or(DEFAULT_REENUMERATE_DELAY_MS);
        slot.return_timer = g_timeout_add_full(
            G_PRIORITY_DEFAULT, delay, &Bus::on_return, new ReturnTicket{this, &slot},
            [](gpointer t) { delete static_cast<ReturnTicket*>(t); });
    }
}

gboolean Bus::on_return(gpointer ticket) {
    std::lock_guard<std::recursive_mutex> guard(sim_lock());
    auto* t = static_cast<ReturnTicket*>(ticket);
    // The source ends when this callback returns, so its id is cleared; otherwise the destructor
    // or on_plug() would remove a source that no longer exists.
    t->slot->return_timer = 0;
    try {
        t->bus->plug_in(*t->slot);
    } catch (const std::exception& e) {
        // Nothing may be thrown through the main loop; the board stays away and the run fails.
        t->slot->node.reset();
        t->slot->board->violation(std::string("cannot come back on the bus: ") + e.what());
        return G_SOURCE_REMOVE;
    }
    t->slot->board->arrive();
    t->slot->board->event({{"event", "arrive"}, {"devnum", t->slot->devnum}});
    return G_SOURCE_REMOVE;
}

// Times count from this call, not from the previous event: at_ms 100 and 300 fire 200 ms apart. A
// ticket's event number indexes both the script's plug list and plug_timers, so this may run only
// once per slot.
void Bus::arm_plug_timers(Slot& slot) {
    const auto& plug = slot.board->script().plug;
    for (std::size_t i = 0; i < plug.size(); ++i) {
        slot.plug_timers.push_back(g_timeout_add_full(
            G_PRIORITY_DEFAULT, plug[i].at_ms, &Bus::on_plug, new PlugTicket{this, &slot, i},
            [](gpointer t) { delete static_cast<PlugTicket*>(t); }));
    }
}

// A pulled board leaves as a disconnected one does: its waiting transfers end with ENODEV and
// its open handles answer ENODEV. Plugged in again, it is a new device at the same port.
gboolean Bus::on_plug(gpointer ticket) {
    std::lock_guard<std::recursive_mutex> guard(sim_lock());
    auto* t = static_cast<PlugTicket*>(ticket);
    Slot& slot = *t->slot;
    slot.plug_timers[t->event] = 0;
    if (slot.board->script().plug[t->event].out) {
        if (slot.node) {
            slot.board->pull_out();
            t->bus->depart(slot);
        }
        return G_SOURCE_REMOVE;
    }
    if (slot.return_timer != 0) {
        // A writer still on its way back: the board that is plugged in is the fresh one.
        g_source_remove(slot.return_timer);
        slot.return_timer = 0;
    }
    if (slot.node) {
        return G_SOURCE_REMOVE;
    }
    try {
        t->bus->plug_in(slot);
    } catch (const std::exception& e) {
        slot.node.reset();
        slot.board->violation(std::string("cannot be plugged in: ") + e.what());
        return G_SOURCE_REMOVE;
    }
    slot.board->plug_in_again(now_ms());
    slot.board->event({{"event", "plug_in"}, {"devnum", slot.devnum}});
    return G_SOURCE_REMOVE;
}

// One timer serves all boards, set for the earliest reply an IN waits for. With replies due at
// 1500 and 1520 it is set for 1500, and the service() it runs then sets it for 1520.
void Bus::arm_reply_timer() {
    std::optional<uint64_t> deadline;
    for (const auto& slot : slots_) {
        const auto at = slot->board->next_ready_at();
        if (at && (!deadline || *at < *deadline)) {
            deadline = at;
        }
    }
    if (reply_timer_ != 0 && deadline && *deadline == reply_deadline_) {
        return;
    }
    if (reply_timer_ != 0) {
        g_source_remove(reply_timer_);
        reply_timer_ = 0;
    }
    if (deadline) {
        const uint64_t now = now_ms();
        // At 1480 a deadline of 1500 gives 20 ms. An overdue one gives 0, where the unsigned
        // difference would wrap to a huge wait.
        const guint wait = *deadline > now ? static_cast<guint>(*deadline - now) : 0;
        reply_deadline_ = *deadline;
        reply_timer_ = g_timeout_add(wait, &Bus::on_reply_timer, this);
    }
}

gboolean Bus::on_reply_timer(gpointer self) {
    std::lock_guard<std::recursive_mutex> guard(sim_lock());
    auto* bus = static_cast<Bus*>(self);
    // Cleared before service(), because arm_reply_timer() could otherwise take this finished timer
    // for a running one and leave a reply without a timer.
    bus->reply_timer_ = 0;
    bus->service();
    return G_SOURCE_REMOVE;
}

gboolean Bus::on_poll(gpointer self) {
    std::lock_guard<std::recursive_mutex> guard(sim_lock());
    auto* bus = static_cast<Bus*>(self);
    for (auto& slot : bus->slots_) {
        if (slot->node) {
            slot->node->check_clients();
        }
        for (auto& old : slot->old_nodes) {
            old.node->check_clients();
        }
    }
    bus->service();
    return G_SOURCE_CONTINUE;
}

void Bus::finish() {
    std::lock_guard<std::recursive_mutex> guard(sim_lock());
    on_poll(this);  // files the child left open are closed by now
    // A loop of its own, so that the unreached items of all boards are reported before the first
    // summary line.
    for (auto& slot : slots_) {
        slot->board->report_unreached();
    }
    for (auto& slot : slots_) {
        // The counts are kept in the slot and not in the node, so they outlast a board's leaving
        // and coming back.
        nlohmann::ordered_json ioctls = nlohmann::ordered_json::object();
        for (const auto& [name, count] : slot->counts) {
            ioctls[name] = count;
        }
        log_.write({{"board", slot->board->index()},
                    {"port", slot->board->port()},
                    {"kind", "summary"},
                    {"ioctls", ioctls},
                    {"transfers", slot->board->transfers()}});
    }
}

}  // namespace qv20sim
