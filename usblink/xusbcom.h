#pragma once

// The board link: the only code that touches USB. XUsbComList finds and configures the boards;
// an XUsbCom carries the two vendor requests and the bulk transfers of one board. Which devices
// are boards and every number of the requests come from the caller's LinkWire.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/output.h"
#include "usblink/board_choice.h"
#include "usblink/link_wire.h"

struct libusb_context;
struct libusb_device_handle;

namespace qv20 {

using Bytes = std::vector<uint8_t>;

class XUsbCom {
  public:
    // Takes ownership of an opened, configured device handle and of the libusb context it was
    // opened in, if given. `name` is the board's place on the bus ("1-2"), used in error texts;
    // `wire` gives the endpoints, requests and time-outs of every transfer.
    XUsbCom(libusb_device_handle* handle, std::string name, libusb_context* context = nullptr,
            const LinkWire& wire = {});
    ~XUsbCom();
    XUsbCom(const XUsbCom&) = delete;
    XUsbCom& operator=(const XUsbCom&) = delete;

    // Announces the length with the length request, then sends `data` in one bulk transfer.
    // Raises ExitRequest with the USB error's text, also when the board took only part of it.
    void write(const Bytes& data);
    // One bulk IN transfer of at most `size` bytes; may return fewer. Raises ExitRequest.
    Bytes read(std::size_t size);
    // The media selection request with the media code. Raises ExitRequest.
    void set_media(int media);
    // The device info exchange: sends the info record, returns the board's reply (up to the
    // record's length) after reading the closing word. Raises ExitRequest.
    Bytes get_info(const Bytes& data);

    void set_id(int id) { id_ = id; }
    int get_id() const { return id_; }
    const std::string& name() const { return name_; }
    // The board's device number on its bus, new each time it comes to the bus; 0 once released.
    int device_number() const;
    // The serial number string of the board's device descriptor, where it has one.
    const std::optional<std::string>& serial() const { return serial_; }
    void set_serial(std::optional<std::string> serial) { serial_ = std::move(serial); }
    // Called before every transfer, as the stop request is looked at; what it raises ends
    // the call before the transfer. An empty function checks nothing.
    void set_transfer_check(std::function<void()> check) { transfer_check_ = std::move(check); }

    // The flash alignment store in .config of the working directory.
    // A write that fails prints its line to `lines` (the board's, on its device thread).
    static void set_align(uint64_t nand, uint64_t spinand,
                          out::LinePrinter& lines = out::unlabelled());
    static std::pair<int64_t, int64_t> get_align();

    // Releases the claim and closes the device; never raises. Called by the destructor.
    void release() noexcept;
    // Claims the interface with the bulk endpoints, once; raises ExitRequest (LIBUSB_ERROR_BUSY
    // for a board that another program holds). The opening of a board calls it.
    void claim();

  private:
    void control(uint8_t request, uint16_t value, uint16_t index, const char* step);
    int bulk(unsigned char endpoint, unsigned char* data, int length, unsigned timeout_ms,
             const char* step);
    void bulk_out(const Bytes& data, const char* step);

    libusb_device_handle* handle_;
    libusb_context* context_;
    LinkWire wire_;
    int id_ = 0;
    std::string name_;
    std::optional<std::string> serial_;
    std::function<void()> transfer_check_;
    int interface_ = -1;  // claimed interface, -1 before the board is opened
};

// A chosen board that could not be opened or configured.
struct RefusedBoard {
    std::string path;
    // The USB error's text, naming the board and the step.
    std::string error;
    // Its place among the chosen boards in enumeration order, from 0.
    std::size_t place = 0;
    // Why, as data (busy, no_access, left_bus, ...).
    Failure failure = Failure::other;
};

class XUsbComList {
  public:
    // Enumerates the boards that `wire` names: the first one only, or all with `attach_all`.
    // Raises ExitRequest when libusb has no back end or a configuration cannot be selected.
    explicit XUsbComList(const LinkWire& wire, bool attach_all = false);
    // Opens and configures only the chosen boards; the others on the bus are counted, never
    // opened. An empty list when none matched the choice.
    // With `keep_refused`, a chosen board that cannot be opened or configured is kept in
    // refused() instead of raising, and the others are opened all the same.
    XUsbComList(const LinkWire& wire, const BoardChoice& choice, bool keep_refused = false);
    ~XUsbComList();
    XUsbComList(const XUsbComList&) = delete;
    XUsbComList& operator=(const XUsbComList&) = delete;

    // The links in enumeration order; link i has id i. The list keeps ownership.
    std::vector<XUsbCom*> get_dev() const;
    // Releases every board now (the destructor then has nothing left to do).
    void release() noexcept;
    // How many boards the bus held, chosen or not.
    std::size_t found() const { return found_; }
    const std::vector<RefusedBoard>& refused() const { return refused_; }

  private:
    struct ContextDeleter {
        void operator()(libusb_context* context) const noexcept;
    };
    // Declared before the links so that it is freed after them.
    std::unique_ptr<libusb_context, ContextDeleter> context_;
    std::vector<std::unique_ptr<XUsbCom>> devices;
    std::size_t found_ = 0;
    std::vector<RefusedBoard> refused_;
};

}  // namespace qv20
