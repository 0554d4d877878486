#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "usblink/libusb_dll.h"
#include "usblink/usb_error.h"
#include "usblink/xusbcom.h"

namespace qv20 {
namespace {

// Where the README is: on an installed system, the command-line package's documents.
#ifdef QV20_DOC_DIR
constexpr const char* PERMISSIONS_README = "the README in " QV20_DOC_DIR "/";
#else
constexpr const char* PERMISSIONS_README = "the README";
#endif

// The board's place on the bus, as the kernel names it: "1-2", "1-2.3".
std::string bus_path(libusb_device* device) {
    uint8_t ports[8];
    int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    std::string name = std::to_string(libusb_get_bus_number(device));
    for (int i = 0; i < depth; ++i) {
        name += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    }
    if (depth <= 0) {
        name += "-" + std::to_string(libusb_get_device_address(device));
    }
    return name;
}

bool is_board(libusb_device* device, const LinkWire& wire) {
    libusb_device_descriptor desc{};
    return libusb_get_device_descriptor(device, &desc) == 0 && desc.idVendor == wire.vendor_id &&
           desc.idProduct == wire.product_id;
}

// The boards' USB id as lsusb and udev write it: "vvvv:pppp", four lowercase hexadecimal digits
// each.
std::string usb_id(const LinkWire& wire) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", unsigned{wire.vendor_id},
                  unsigned{wire.product_id});
    return text;
}

// The same board as listed in another context: same bus, same ports.
libusb_device* same_board(libusb_device** list, ssize_t count, libusb_device* wanted,
                          const LinkWire& wire) {
    for (ssize_t i = 0; i < count; ++i) {
        if (is_board(list[i], wire) && bus_path(list[i]) == bus_path(wanted)) {
            return list[i];
        }
    }
    return nullptr;
}

// UTF-16LE code units below 0x80 as they are, any other as '?': a serial number is ASCII.
std::string ascii_of(const unsigned char* text, int length) {
    std::string ascii;
    for (int i = 2; i + 1 < length; i += 2) {
        const unsigned unit = text[i] | static_cast<unsigned>(text[i + 1]) << 8;
        ascii += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return ascii;
}

// The serial number string of the device descriptor, in the board's first language; none when
// the descriptor names no string or the board does not answer for it.
std::optional<std::string> serial_number(libusb_device_handle* handle) {
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(libusb_get_device(handle), &desc) != 0 ||
        desc.iSerialNumber == 0) {
        return std::nullopt;
    }
    unsigned char text[256];
    const int languages = libusb_get_string_descriptor(handle, 0, 0, text, sizeof text);
    if (languages < 4) {
        return std::nullopt;
    }
    const uint16_t language = static_cast<uint16_t>(text[2] | text[3] << 8);
    const int length =
        libusb_get_string_descriptor(handle, desc.iSerialNumber, language, text, sizeof text);
    if (length < 2 || text[1] != LIBUSB_DT_STRING) {
        return std::nullopt;
    }
    return ascii_of(text, std::min<int>(length, text[0]));
}

// A board that cannot be opened. The usual first-day problems on a workstation say what to do,
// not only what failed: on Linux the udev rule; on Windows the WinUSB driver, without which
// libusb cannot open the board at all, or another program that holds it (WinUSB lets one
// program at a time have a board).
ExitRequest open_error(const std::string& name, int rc, const LinkWire& wire) {
    const std::string step = "opening board " + name;
#ifdef _WIN32
    if (rc == LIBUSB_ERROR_NOT_SUPPORTED) {
        return ExitRequest(step +
                           " failed: LIBUSB_ERROR_NOT_SUPPORTED (the board has no WinUSB "
                           "driver). Bind WinUSB to " +
                           usb_id(wire) +
                           ", for example with Zadig (see README, Windows), and plug the "
                           "board in again.");
    }
    if (rc == LIBUSB_ERROR_ACCESS) {
        return ExitRequest(step +
                           " failed: LIBUSB_ERROR_ACCESS (another program may hold the "
                           "board). Close the other program that uses it (another "
                           "wendrel, the calibration tool) and try again.");
    }
#else
    if (rc == LIBUSB_ERROR_ACCESS) {
        return ExitRequest(usb_error(step, rc).text() + ". Install the udev rule for " +
                           usb_id(wire) +
                           ", which opens the boards to the user at the seat and to the group "
                           "plugdev (join it to work over SSH; see \"Permissions\" in " +
                           PERMISSIONS_README +
                           "), and plug the board in again; on Windows, bind the WinUSB driver "
                           "to the board.");
    }
#endif
    return usb_error(step, rc);
}

// Every board gets a libusb context of its own. libusb 1.0.26 can free a synchronous transfer
// while another thread that is handling the same context's events still touches it; with one
// context per board, each device thread handles only its own board's events.
std::unique_ptr<XUsbCom> open_board(libusb_device* listed, const LinkWire& wire) {
    const std::string name = bus_path(listed);
    libusb_context* context = nullptr;
    int rc = libusb_init(&context);
    if (rc != 0) {
        throw usb_error("starting the USB library for board " + name, rc);
    }
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    libusb_device* device = count < 0 ? nullptr : same_board(list, count, listed, wire);
    libusb_device_handle* handle = nullptr;
    rc = device == nullptr ? LIBUSB_ERROR_NO_DEVICE : libusb_open(device, &handle);
    if (count >= 0) {
        libusb_free_device_list(list, 1);
    }
    if (rc != 0) {
        libusb_exit(context);
    }
    if (rc != 0) {
        throw open_error(name, rc, wire);
    }
    auto link = std::make_unique<XUsbCom>(handle, name, context, wire);
    libusb_config_descriptor* config = nullptr;
    rc = libusb_get_config_descriptor(libusb_get_device(handle), 0, &config);
    if (rc != 0) {
        throw usb_error("reading the first configuration of board " + name, rc);
    }
    const int value = config->bConfigurationValue;
    libusb_free_config_descriptor(config);
    rc = libusb_set_configuration(handle, value);
    if (rc != 0) {
        throw usb_error("selecting configuration " + std::to_string(value) + " of board " + name,
                        rc);
    }
    // Claimed before any request goes out, so that a board that another program holds is
    // refused here with nothing sent to it, and no other program's requests come between ours.
    link->claim();
    link->set_serial(serial_number(handle));
    return link;
}

libusb_context* start_library(const char* step) {
    load_libusb();
    libusb_context* context = nullptr;
    int rc = libusb_init(&context);
    if (rc != 0) {
        throw usb_error(step, rc);
    }
    return context;
}

// The devices of one listing, freed with it.
class DeviceList {
  public:
    explicit DeviceList(libusb_context* context) {
        count_ = libusb_get_device_list(context, &list_);
        if (count_ < 0) {
            throw usb_error("listing the USB devices", static_cast<int>(count_));
        }
    }
    ~DeviceList() { libusb_free_device_list(list_, 1); }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // The boards among them, in the library's order.
    std::vector<libusb_device*> boards(const LinkWire& wire) const {
        std::vector<libusb_device*> found;
        for (ssize_t i = 0; i < count_; ++i) {
            if (is_board(list_[i], wire)) {
                found.push_back(list_[i]);
            }
        }
        return found;
    }

  private:
    libusb_device** list_ = nullptr;
    ssize_t count_ = 0;
};

std::string speed_text(int speed) {
    switch (speed) {
        case LIBUSB_SPEED_LOW:
            return "1.5 Mbit/s";
        case LIBUSB_SPEED_FULL:
            return "12 Mbit/s";
        case LIBUSB_SPEED_HIGH:
            return "480 Mbit/s";
        case LIBUSB_SPEED_SUPER:
            return "5 Gbit/s";
        case LIBUSB_SPEED_SUPER_PLUS:
            return "10 Gbit/s";
        default:
            return "unknown speed";
    }
}

}  // namespace

void XUsbComList::ContextDeleter::operator()(libusb_context* context) const noexcept {
    libusb_exit(context);
}

XUsbComList::XUsbComList(const LinkWire& wire, bool attach_all)
    : XUsbComList(wire, attach_all ? BoardChoice::every_board() : BoardChoice::first_board()) {}

XUsbComList::XUsbComList(const LinkWire& wire, const BoardChoice& choice, bool keep_refused) {
    // Each list has a context of its own: a fresh context sees boards that came back to the bus
    // under a new address, which a long-lived one may miss.
    context_.reset(start_library("starting the USB library"));
    const DeviceList list(context_.get());
    // Only the chosen boards are opened and configured; the others are only counted.
    for (libusb_device* device : list.boards(wire)) {
        ++found_;
        const std::string path = bus_path(device);
        const bool chosen =
            (choice.kind == BoardChoice::Kind::first && devices.empty() && refused_.empty()) ||
            choice.takes(path, libusb_get_device_address(device));
        if (!chosen) {
            continue;
        }
        try {
            devices.push_back(open_board(device, wire));
        } catch (const ExitRequest& refusal) {
            if (!keep_refused) {
                throw;
            }
            refused_.push_back({path, refusal.text(), devices.size() + refused_.size()});
            continue;
        }
        devices.back()->set_id(static_cast<int>(devices.size()) - 1);
    }
}

bool BoardChoice::takes(const std::string& board_path, int number) const {
    switch (kind) {
        case Kind::first:
            return false;
        case Kind::at_path:
            return board_path == path && (device == 0 || number == device);
        case Kind::all:
            return true;
        case Kind::listed:
            break;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i] == board_path) {
            return i >= devices.size() || devices[i] == 0 || devices[i] == number;
        }
    }
    return false;
}

std::vector<BoardListing> list_boards(const LinkWire& wire) {
    std::unique_ptr<libusb_context, void (*)(libusb_context*)> context(
        start_library("starting the USB library"), libusb_exit);
    const DeviceList list(context.get());
    std::vector<BoardListing> listings;
    for (libusb_device* device : list.boards(wire)) {
        listings.push_back({bus_path(device), libusb_get_bus_number(device),
                            libusb_get_device_address(device),
                            speed_text(libusb_get_device_speed(device))});
    }
    return listings;
}

XUsbComList::~XUsbComList() {
    release();
}

void XUsbComList::release() noexcept {
    for (auto& link : devices) {
        link->release();
    }
    devices.clear();
}

std::vector<XUsbCom*> XUsbComList::get_dev() const {
    std::vector<XUsbCom*> links;
    links.reserve(devices.size());
    for (const auto& link : devices) {
        links.push_back(link.get());
    }
    return links;
}

}  // namespace qv20
