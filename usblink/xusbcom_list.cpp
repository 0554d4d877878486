#include <libusb.h>

#include "usblink/libusb_dll.h"
#include "usblink/usb_error.h"
#include "usblink/xusbcom.h"

namespace qv20 {
namespace {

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

bool is_board(libusb_device* device) {
    libusb_device_descriptor desc{};
    return libusb_get_device_descriptor(device, &desc) == 0 && desc.idVendor == QV20_VENDOR_ID &&
           desc.idProduct == QV20_PRODUCT_ID;
}

// The same board as listed in another context: same bus, same ports.
libusb_device* same_board(libusb_device** list, ssize_t count, libusb_device* wanted) {
    for (ssize_t i = 0; i < count; ++i) {
        if (is_board(list[i]) && bus_path(list[i]) == bus_path(wanted)) {
            return list[i];
        }
    }
    return nullptr;
}

// Every board gets a libusb context of its own. libusb 1.0.26 can free a synchronous transfer
// while another thread that is handling the same context's events still touches it; with one
// context per board, each device thread handles only its own board's events.
std::unique_ptr<XUsbCom> open_board(libusb_device* listed) {
    const std::string name = bus_path(listed);
    libusb_context* context = nullptr;
    int rc = libusb_init(&context);
    if (rc != 0) {
        throw usb_error("starting the USB library for board " + name, rc);
    }
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    libusb_device* device = count < 0 ? nullptr : same_board(list, count, listed);
    libusb_device_handle* handle = nullptr;
    rc = device == nullptr ? LIBUSB_ERROR_NO_DEVICE : libusb_open(device, &handle);
    if (count >= 0) {
        libusb_free_device_list(list, 1);
    }
    if (rc != 0) {
        libusb_exit(context);
    }
    if (rc == LIBUSB_ERROR_ACCESS) {
        // The usual first-day problem on a workstation: say what to do, not only what failed.
        throw ExitRequest(usb_error("opening board " + name, rc).text() +
                          ". Install the udev rule for 0416:5963 (see \"Permissions\" in the "
                          "README) and plug the board in again; on Windows, bind the WinUSB "
                          "driver to the board.");
    }
    if (rc != 0) {
        throw usb_error("opening board " + name, rc);
    }
    auto link = std::make_unique<XUsbCom>(handle, name, context);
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
    return link;
}

}  // namespace

void XUsbComList::ContextDeleter::operator()(libusb_context* context) const noexcept {
    libusb_exit(context);
}

XUsbComList::XUsbComList(bool attach_all) {
    load_libusb();
    // Each list has a context of its own: a fresh context sees boards that came back to the bus
    // under a new address, which a long-lived one may miss.
    libusb_context* context = nullptr;
    int rc = libusb_init(&context);
    if (rc != 0) {
        throw usb_error("starting the USB library", rc);
    }
    context_.reset(context);

    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0) {
        throw usb_error("listing the USB devices", static_cast<int>(count));
    }
    struct ListGuard {
        libusb_device** list;
        ~ListGuard() { libusb_free_device_list(list, 1); }
    } guard{list};

    for (ssize_t i = 0; i < count; ++i) {
        if (!is_board(list[i])) {
            continue;
        }
        devices.push_back(open_board(list[i]));
        devices.back()->set_id(static_cast<int>(devices.size()) - 1);
        if (!attach_all) {
            break;
        }
    }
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
