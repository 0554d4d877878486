#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>

#include <umockdev.h>

#include "tools/qv20-sim/board.h"

namespace qv20sim {

using IoctlCounts = std::map<std::string, uint64_t>;

// One device node of a board (a board that re-enumerates gets a new one) as the kernel's
// usbfs would serve it: URBs, claims per open file, and the FIFO doorbell that lets libusb's
// poll() sleep until a URB can be reaped.
// umockdev calls the handler on its testbed's worker thread: it holds sim_lock() throughout.
class UsbfsNode {
  public:
    UsbfsNode(Board& board, std::string fifo_path, IoctlCounts& counts,
              std::function<void()> changed);
    ~UsbfsNode();
    UsbfsNode(const UsbfsNode&) = delete;
    UsbfsNode& operator=(const UsbfsNode&) = delete;

    // Throws std::runtime_error when umockdev refuses the handler.
    void attach(UMockdevTestbed* testbed, const std::string& dev_path);
    void complete(const Completion& completion);
    // Closing is not reported by umockdev: the bus asks every few milliseconds.
    void check_clients();
    bool has_clients() const { return !clients_.empty(); }

  private:
    struct Urb {
        UMockdevIoctlClient* client = nullptr;
        UMockdevIoctlData* urb = nullptr;
        UMockdevIoctlData* buffer = nullptr;
    };
    struct Client {
        std::deque<uint64_t> ready;  // completed URBs by seq, in completion order
    };

    static gboolean on_ioctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    void handle(UMockdevIoctlClient* client);
    Client& client_state(UMockdevIoctlClient* client);
    bool current() const;
    void get_capabilities(UMockdevIoctlClient* client);
    void set_configuration(UMockdevIoctlClient* client);
    void claim(UMockdevIoctlClient* client, bool release);
    void submit(UMockdevIoctlClient* client);
    Submitted forward(UMockdevIoctlClient* client, const Urb& urb);
    void reap(UMockdevIoctlClient* client);
    void discard(UMockdevIoctlClient* client);
    void close_client(UMockdevIoctlClient* client);
    bool claims_interface_for(UMockdevIoctlClient* client);
    void finish_urb(Urb& urb, int status, const std::vector<uint8_t>& data, std::size_t actual,
                    std::size_t offset);
    void ring();

    Board& board_;
    int generation_;
    std::string fifo_path_;
    int fifo_fd_ = -1;
    bool bell_open_ = false;
    IoctlCounts& counts_;
    std::function<void()> changed_;
    UMockdevIoctlBase* handler_ = nullptr;
    std::map<UMockdevIoctlClient*, Client> clients_;
    std::map<uint64_t, Urb> urbs_;  // submitted and not yet reaped
    std::map<UMockdevIoctlClient*, std::set<unsigned>> claims_;
};

}  // namespace qv20sim
