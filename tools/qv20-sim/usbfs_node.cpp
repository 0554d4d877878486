/*
 * Answers the usbfs ioctls of a simulated device node. umockdev delivers each ioctl to on_ioctl(),
 * which takes sim_lock() and lets handle() dispatch it. A submitted URB goes through forward() to
 * the board and waits in urbs_ under the board's sequence number. complete(), called at once by
 * submit() or later from outside, fills in the result and queues the number for the client, and
 * reap() hands the URB back. ring() keeps the FIFO in step with those queues, so it must run after
 * every change to them.
 */
#include "tools/qv20-sim/usbfs_node.h"

#include "tools/qv20-sim/sim_lock.h"

#include <fcntl.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "tools/qv20-sim/wire.h"

namespace qv20sim {

namespace {

// Serves both as the FIFO capacity asked for and as the block ring() moves. The kernel may round
// the capacity up, which ring() copes with by looping until EAGAIN.
constexpr std::size_t BELL_SIZE = 4096;

// The result is the key in the ioctl counts. A request without a case, USBDEVFS_RESETEP among
// them, is counted under its hexadecimal number.
std::string ioctl_name(unsigned long request) {
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES:
            return "GET_CAPABILITIES";
        case USBDEVFS_SETCONFIGURATION:
            return "SETCONFIGURATION";
        case USBDEVFS_CLAIMINTERFACE:
            return "CLAIMINTERFACE";
        case USBDEVFS_RELEASEINTERFACE:
            return "RELEASEINTERFACE";
        case USBDEVFS_SUBMITURB:
            return "SUBMITURB";
        case USBDEVFS_REAPURBNDELAY:
            return "REAPURBNDELAY";
        case USBDEVFS_REAPURB:
            return "REAPURB";
        case USBDEVFS_DISCARDURB:
            return "DISCARDURB";
        case USBDEVFS_CLEAR_HALT:
            return "CLEAR_HALT";
        case USBDEVFS_RESET:
            return "RESET";
        case USBDEVFS_GETDRIVER:
            return "GETDRIVER";
        case USBDEVFS_CONTROL:
            return "CONTROL";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "0x%lx", request);
            return text;
        }
    }
}

// A short transfer is no error in usbfs: the status stays 0 and actual_length tells how much
// arrived. Timeout maps to -ENOENT, the status of a cancelled URB, and discard() relies on that.
int status_of(Result result) {
    switch (result) {
        case Result::ok:
        case Result::short_transfer:
            return 0;
        case Result::timeout:
            return -ENOENT;
        case Result::stall:
            return -EPIPE;
        case Result::nodev:
            return -ENODEV;
    }
    return -EPROTO;
}

// Follows the client pointer stored at `offset` and gives access to `len` bytes behind it. The
// caller owns the returned reference and must drop it; null means the memory could not be
// resolved.
UMockdevIoctlData* resolve(UMockdevIoctlData* data, std::size_t offset, std::size_t len) {
    GError* error = nullptr;
    UMockdevIoctlData* child = umockdev_ioctl_data_resolve(data, offset, len, &error);
    if (error != nullptr) {
        g_error_free(error);
        return nullptr;
    }
    return child;
}

}  // namespace

// The generation is fixed here and compared by current() from then on. The board and the counts
// are held by reference and must outlive the node.
UsbfsNode::UsbfsNode(Board& board, std::string fifo_path, IoctlCounts& counts,
                     std::function<void()> changed)
    : board_(board),
      generation_(board.generation()),
      fifo_path_(std::move(fifo_path)),
      counts_(counts),
      changed_(std::move(changed)) {}

UsbfsNode::~UsbfsNode() {
    if (handler_ != nullptr) {
        // The testbed keeps the handler alive: a late ioctl must not reach a freed node.
        g_signal_handlers_disconnect_by_data(handler_, this);
    }
    for (auto& [seq, urb] : urbs_) {
        g_clear_object(&urb.urb);
        g_clear_object(&urb.buffer);
    }
    // Pays back the reference taken in client_state(). The client pointers in urbs_ and claims_
    // are borrowed from it and hold none of their own.
    for (auto& [client, state] : clients_) {
        g_object_unref(client);
    }
    g_clear_object(&handler_);
    if (fifo_fd_ >= 0) {
        ::close(fifo_fd_);  // nothing was written through it that could still be lost
    }
}

void UsbfsNode::attach(UMockdevTestbed* testbed, const std::string& dev_path) {
    // A regular file always polls writable and makes libusb spin on REAPURBNDELAY; a FIFO
    // kept full polls writable only while the doorbell is open.
    // Nothing should be there yet; whatever is makes way, and any real trouble shows at mkfifo.
    ::unlink(fifo_path_.c_str());
    if (::mkfifo(fifo_path_.c_str(), 0666) != 0) {
        throw std::runtime_error("cannot create " + fifo_path_ + ": " + std::strerror(errno));
    }
    // Opening both ends keeps a reader and a writer on the FIFO, so the open does not wait for a
    // peer. O_NONBLOCK is what lets the loop in ring() end.
    fifo_fd_ = ::open(fifo_path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fifo_fd_ < 0 || ::fcntl(fifo_fd_, F_SETPIPE_SZ, static_cast<int>(BELL_SIZE)) < 0) {
        throw std::runtime_error("cannot open the doorbell " + fifo_path_);
    }
    // A new FIFO is empty and so polls writable, which is the open state. Saying so makes ring()
    // see a change and fill it; with false it would return early and poll() would wake with
    // nothing to reap.
    bell_open_ = true;
    ring();
    handler_ = umockdev_ioctl_base_new();
    // Connected before the handler is attached, so that the very first ioctl finds on_ioctl().
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&UsbfsNode::on_ioctl), this);
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed, dev_path.c_str(), handler_, &error)) {
        const std::string text = error != nullptr ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot attach to " + dev_path + ": " + text);
    }
}

// TRUE tells umockdev that the ioctl is taken care of, so each path through handle() has to
// complete the client, or its ioctl call would never return.
gboolean UsbfsNode::on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    std::lock_guard<std::recursive_mutex> guard(sim_lock());
    static_cast<UsbfsNode*>(self)->handle(client);
    return TRUE;
}

// A client becomes known by its first ioctl, so that is when the open event is sent. The extra
// reference keeps the pointer valid as a map key until close_client() or the destructor drops it.
UsbfsNode::Client& UsbfsNode::client_state(UMockdevIoctlClient* client) {
    auto it = clients_.find(client);
    if (it == clients_.end()) {
        g_object_ref(client);
        it = clients_.emplace(client, Client{}).first;
        board_.event({{"event", "open"}});
    }
    return it->second;
}

// Presence alone is not enough: a node made for generation 1 stays dead once the board is back as
// generation 2.
bool UsbfsNode::current() const {
    return board_.present() && board_.generation() == generation_;
}

void UsbfsNode::handle(UMockdevIoctlClient* client) {
    client_state(client);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    // Counted before it is served, so refused requests are included.
    ++counts_[ioctl_name(request)];
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES:
            get_capabilities(client);
            break;
        case USBDEVFS_SETCONFIGURATION:
            set_configuration(client);
            break;
        case USBDEVFS_CLAIMINTERFACE:
            claim(client, false);
            break;
        case USBDEVFS_RELEASEINTERFACE:
            claim(client, true);
            break;
        case USBDEVFS_SUBMITURB:
            submit(client);
            break;
        case USBDEVFS_REAPURBNDELAY:
            reap(client);
            break;
        case USBDEVFS_DISCARDURB:
            discard(client);
            break;
        case USBDEVFS_CLEAR_HALT:
        case USBDEVFS_RESETEP:
            // Nothing is passed to the board; the answer only tells whether this node's device is
            // still there.
            umockdev_ioctl_client_complete(client, current() ? 0 : -1, current() ? 0 : ENODEV);
            break;
        case USBDEVFS_GETDRIVER:
            // ENODATA is the kernel's answer when no driver is bound to the interface.
            umockdev_ioctl_client_complete(client, -1, ENODATA);
            break;
        default:
            // Blocking calls (REAPURB, CONTROL, BULK) would stall the whole host.
            board_.violation("unsupported usbfs request " + ioctl_name(request));
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            break;
    }
    changed_();
}

void UsbfsNode::get_capabilities(UMockdevIoctlClient* client) {
    UMockdevIoctlData* caps = resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(uint32_t));
    if (caps == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    // As a kernel whose host controller takes scatter-gather lists: libusb then hands every bulk
    // transfer over as one URB, however long, and the board sees it whole, as the device sees
    // it on the wire. With bulk continuation alone libusb would cut a transfer into URBs of
    // 16 KiB, and each would reach the board as a transfer of its own.
    const uint32_t value = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                           USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_BULK_SCATTER_GATHER;
    // Written before the call is completed, because the client may read the value as soon as it
    // has its answer.
    std::memcpy(caps->data, &value, sizeof value);
    umockdev_ioctl_client_complete(client, 0, 0);
    g_object_unref(caps);
}

void UsbfsNode::set_configuration(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(int));
    int config = 0;
    if (arg != nullptr) {
        std::memcpy(&config, arg->data, sizeof config);
        g_object_unref(arg);
    }
    bool claimed = false;
    // Looks at the contents of each set, since a released interface leaves an empty set behind.
    // The caller's own claims count too.
    for (const auto& [holder, interfaces] : claims_) {
        claimed = claimed || !interfaces.empty();
    }
    int err = 0;
    // The order of the tests picks the error: value 2 gives EBUSY while an interface is claimed
    // and EINVAL once none is.
    if (!current()) {
        err = ENODEV;
    } else if (claimed || board_.script().busy) {
        err = EBUSY;  // the kernel refuses while anyone holds an interface
    } else if (config != 1 && config != -1 && config != 0) {
        err = EINVAL;
    }
    board_.event({{"event", "set_configuration"}, {"value", config}, {"errno", err}});
    umockdev_ioctl_client_complete(client, err == 0 ? 0 : -1, err);
}

// Claim and release share the argument and the first checks. Interface 0 is the only one that
// exists here.
void UsbfsNode::claim(UMockdevIoctlClient* client, bool release) {
    UMockdevIoctlData* arg = resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(unsigned));
    unsigned number = 0;
    if (arg != nullptr) {
        std::memcpy(&number, arg->data, sizeof number);
        g_object_unref(arg);
    }
    int err = 0;
    if (!current()) {
        err = ENODEV;
    } else if (number != 0) {
        err = ENOENT;
    } else if (!release && board_.script().busy) {
        err = EBUSY;  // held by another program
    } else if (release) {
        // erase() returns 1 only if this client held the interface, so a second release in a row
        // gives EINVAL.
        err = claims_[client].erase(number) == 1 ? 0 : EINVAL;
    } else {
        for (const auto& [holder, interfaces] : claims_) {
            // The client's own claim is skipped: claiming twice succeeds, and one release then
            // undoes both.
            if (holder != client && interfaces.count(number) != 0) {
                err = EBUSY;
            }
        }
        if (err == 0) {
            claims_[client].insert(number);
        }
    }
    board_.event({{"event", release ? "release" : "claim"}, {"interface", number}, {"errno", err}});
    umockdev_ioctl_client_complete(client, err == 0 ? 0 : -1, err);
}

// Returns false when another client holds interface 0. Repeated calls by the holder change
// nothing.
bool UsbfsNode::claims_interface_for(UMockdevIoctlClient* client) {
    for (const auto& [holder, interfaces] : claims_) {
        if (holder != client && interfaces.count(0) != 0) {
            return false;
        }
    }
    // A transfer on an unclaimed interface claims it, as the kernel does.
    claims_[client].insert(0);
    return true;
}

// Until the URB is stored in urbs_, this method owns the resolved references, so each refusal has
// to clear them.
void UsbfsNode::submit(UMockdevIoctlClient* client) {
    Urb urb{client, resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(usbdevfs_urb)),
            nullptr};
    if (urb.urb == nullptr) {
        umockdev_ioctl_client_complete(client, -1, EFAULT);
        return;
    }
    auto* raw = reinterpret_cast<usbdevfs_urb*>(urb.urb->data);
    // A negative length must not reach the cast, where it would become a huge size; it is refused
    // below.
    if (raw->buffer_length > 0) {
        urb.buffer = resolve(urb.urb, offsetof(usbdevfs_urb, buffer),
                             static_cast<std::size_t>(raw->buffer_length));
    }
    const bool control = raw->type == USBDEVFS_URB_TYPE_CONTROL;
    int err = 0;
    // forward() reads without checks and depends on these: a known type, a length of at least 0, a
    // buffer whenever there is data, and for a control transfer the 8 bytes of its setup packet.
    if ((raw->type != USBDEVFS_URB_TYPE_BULK && !control) || raw->buffer_length < 0 ||
        (raw->buffer_length > 0 && urb.buffer == nullptr) || (control && raw->buffer_length < 8)) {
        err = EINVAL;
    } else if (!control && current() && !claims_interface_for(client)) {
        // Control transfers need no claim. A node that is gone skips this test as well, so that
        // forward() reports it and the client gets ENODEV, not EBUSY.
        err = EBUSY;
    }
    if (err != 0) {
        g_clear_object(&urb.urb);
        g_clear_object(&urb.buffer);
        umockdev_ioctl_client_complete(client, -1, err);
        return;
    }
    const Submitted sent = forward(client, urb);
    // A missing device fails the submission itself: the URB is not stored and there is nothing to
    // reap.
    if (sent.done && sent.done->result == Result::nodev) {
        g_clear_object(&urb.urb);
        g_clear_object(&urb.buffer);
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    // Passes the references to urbs_. This must come before complete(), which finds the URB by its
    // sequence number.
    urbs_[sent.seq] = urb;
    umockdev_ioctl_client_complete(client, 0, 0);
    if (sent.done) {
        complete(*sent.done);
    }
}

Submitted UsbfsNode::forward(UMockdevIoctlClient*, const Urb& urb) {
    const auto* raw = reinterpret_cast<const usbdevfs_urb*>(urb.urb->data);
    const uint8_t* bytes = urb.buffer != nullptr ? urb.buffer->data : nullptr;
    const auto length = static_cast<std::size_t>(raw->buffer_length);
    // g_get_monotonic_time() counts microseconds and the board gets milliseconds: 5250000 becomes
    // 5250.
    const uint64_t now = static_cast<uint64_t>(g_get_monotonic_time() / 1000);
    // The top bit of the endpoint address gives the direction: 0x81 is IN, 0x01 is OUT.
    const bool in = (raw->endpoint & 0x80) != 0;
    if (raw->type == USBDEVFS_URB_TYPE_CONTROL) {
        // The setup fields are little-endian: bytes 50 00 at positions 6 and 7 give a length of
        // 80.
        Setup setup{bytes[0], bytes[1], static_cast<uint16_t>(bytes[2] | bytes[3] << 8),
                    static_cast<uint16_t>(bytes[4] | bytes[5] << 8),
                    static_cast<uint16_t>(bytes[6] | bytes[7] << 8)};
        if (!current()) {
            board_.reject_gone(Kind::control, 0, setup.length);
            return {0, Completion{0, Result::nodev, {}, 0}};
        }
        return board_.control(setup, now);
    }
    if (!current()) {
        board_.reject_gone(in ? Kind::bulk_in : Kind::bulk_out, raw->endpoint, length);
        return {0, Completion{0, Result::nodev, {}, 0}};
    }
    if (in) {
        return board_.bulk_in(raw->endpoint, length, now);
    }
    // For an empty transfer `bytes` is null and the length 0, which makes an empty vector, so the
    // board still sees the transfer.
    return board_.bulk_out(raw->endpoint, std::vector<uint8_t>(bytes, bytes + length), now);
}

void UsbfsNode::finish_urb(Urb& urb, int status, const std::vector<uint8_t>& data,
                           std::size_t actual, std::size_t offset) {
    auto* raw = reinterpret_cast<usbdevfs_urb*>(urb.urb->data);
    raw->status = status;
    raw->actual_length = static_cast<int>(actual);
    const auto room = urb.buffer != nullptr ? static_cast<std::size_t>(urb.buffer->data_len) : 0;
    // The test also keeps the unsigned subtraction from wrapping. A control buffer of 88 bytes
    // with offset 8 takes at most 80 bytes of data; the rest is cut off.
    if (!data.empty() && room > offset) {
        std::memcpy(urb.buffer->data + offset, data.data(),
                    std::min<std::size_t>(data.size(), room - offset));
    }
}

// Sequence numbers not in urbs_ are ignored, such as one whose client has closed in the meantime.
void UsbfsNode::complete(const Completion& completion) {
    const auto it = urbs_.find(completion.seq);
    if (it == urbs_.end()) {
        return;
    }
    // True for success in either direction; a failed transfer reports 0 bytes.
    const bool in = completion.result == Result::ok || completion.result == Result::short_transfer;
    // A control transfer's data stage follows its 8-byte setup packet in the buffer.
    const auto* raw = reinterpret_cast<const usbdevfs_urb*>(it->second.urb->data);
    const bool control = raw->type == USBDEVFS_URB_TYPE_CONTROL;
    finish_urb(it->second, status_of(completion.result), completion.data,
               in ? completion.actual : 0, control ? 8 : 0);
    const auto client = clients_.find(it->second.client);
    if (client != clients_.end()) {
        // A number may be queued only once, because reap() erases the URB and a second lookup
        // would throw.
        client->second.ready.push_back(completion.seq);
    }
    ring();
}

void UsbfsNode::reap(UMockdevIoctlClient* client) {
    Client& state = client_state(client);
    // Finished URBs are handed out even after the board has gone; ENODEV comes only when the queue
    // is empty.
    if (state.ready.empty()) {
        const bool gone = !current();
        umockdev_ioctl_client_complete(client, -1, gone ? ENODEV : EAGAIN);
        return;
    }
    const uint64_t seq = state.ready.front();
    state.ready.pop_front();
    // Copies the pointers without new references, so erasing the entry makes this copy the owner.
    Urb urb = urbs_.at(seq);
    urbs_.erase(seq);
    UMockdevIoctlData* slot = resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*));
    if (slot != nullptr) {
        // The client gets back its own address of the URB, by which it recognises the transfer.
        umockdev_ioctl_data_set_ptr(slot, 0, urb.urb);
    }
    umockdev_ioctl_client_complete(client, slot != nullptr ? 0 : -1, slot != nullptr ? 0 : EFAULT);
    // Dropped only after the answer. g_clear_object() accepts null, as for an unresolved slot or a
    // URB without data.
    g_clear_object(&slot);
    g_clear_object(&urb.urb);
    g_clear_object(&urb.buffer);
    // Shuts the doorbell if this was the last finished URB of all clients.
    ring();
}

void UsbfsNode::discard(UMockdevIoctlClient* client) {
    // The argument is the URB's own address in the client.
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // The pointer is not followed as in the other requests: its value is what identifies the URB.
    gulong address = 0;
    std::memcpy(&address, arg->data, std::min<std::size_t>(sizeof address, arg->data_len));
    for (auto& [seq, urb] : urbs_) {
        // Two clients may use the same address, so the client is compared too. The board is asked
        // last, as its discard has an effect; if it refuses, the search ends in EINVAL.
        if (urb.client == client && urb.urb->client_addr == address && board_.discard(seq)) {
            umockdev_ioctl_client_complete(client, 0, 0);
            // A cancelled URB is not removed here: it is queued with -ENOENT and the client still
            // has to reap it.
            complete({seq, Result::timeout, {}, 0});
            return;
        }
    }
    umockdev_ioctl_client_complete(client, -1, EINVAL);
}

// Collects first and closes afterwards, because close_client() erases from the map being walked.
void UsbfsNode::check_clients() {
    std::vector<UMockdevIoctlClient*> closed;
    for (const auto& [client, state] : clients_) {
        if (!umockdev_ioctl_client_get_connected(client)) {
            closed.push_back(client);
        }
    }
    for (auto* client : closed) {
        close_client(client);
    }
}

void UsbfsNode::close_client(UMockdevIoctlClient* client) {
    for (auto it = urbs_.begin(); it != urbs_.end();) {
        if (it->second.client == client) {
            board_.discard(it->first);
            g_clear_object(&it->second.urb);
            g_clear_object(&it->second.buffer);
            it = urbs_.erase(it);
        } else {
            ++it;
        }
    }
    // Closing the file frees its claims, as the kernel does.
    claims_.erase(client);
    clients_.erase(client);
    board_.event({{"event", "close"}});
    // Comes after the pointer's last use as a key, since this may free the client.
    g_object_unref(client);
    // The closed client may have been the only one with finished URBs, which kept the doorbell
    // open.
    ring();
}

// The FIFO is shared by all clients of the node, so one non-empty queue is enough to open it.
// Nothing is moved while the state stays the same.
void UsbfsNode::ring() {
    bool ready = false;
    for (const auto& [client, state] : clients_) {
        ready = ready || !state.ready.empty();
    }
    if (ready == bell_open_ || fifo_fd_ < 0) {
        return;
    }
    char buffer[BELL_SIZE];
    std::memset(buffer, 0, sizeof buffer);
    ssize_t moved = 0;
    // Draining makes the FIFO writable and wakes poll(); filling it lets poll() sleep again.
    do {
        moved = ready ? ::read(fifo_fd_, buffer, sizeof buffer)
                      : ::write(fifo_fd_, buffer, sizeof buffer);
    } while (moved > 0 || (moved < 0 && errno == EINTR));
    // The loop ends on an empty or a full FIFO (EAGAIN); anything else leaves libusb polling a
    // doorbell that no longer tells the truth.
    if (moved < 0 && errno != EAGAIN) {
        board_.violation(std::string("doorbell ") + fifo_path_ + ": " + std::strerror(errno));
    }
    bell_open_ = ready;
}

}  // namespace qv20sim
