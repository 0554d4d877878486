/* A stand-in for libusb-1.0.dll with one board, 0416:5963 at 1-1, that cannot be opened: as a
 * board without the WinUSB driver (LIBUSB_ERROR_NOT_SUPPORTED) or, with QV20_STAND_IN_OPEN=ACCESS
 * in the environment, as one that another program holds. Built as it is for 64-bit Windows, for
 * 32-bit Windows, and with QV20_NEEDS_ABSENT as a DLL whose own dependency is missing. */

#include <libusb.h>
#include <stdlib.h>
#include <string.h>

/* Answers libusb calls with fixed results and touches no hardware. The address of one static int
   stands for both the context and the only device, so a caller can go from libusb_init through the
   device list to the descriptor, bus and port, and then to libusb_open, which fails in either
   mode. No call here produces a handle, and the configuration, interface and transfer calls just
   return LIBUSB_ERROR_NOT_SUPPORTED. Only the error from libusb_open depends on the environment. */
#define EXPORT __declspec(dllexport)

#ifdef QV20_NEEDS_ABSENT
__declspec(dllimport) int qv20_absent(void);
#endif

/* Only the address is used; the value is never read, and the opaque libusb pointers made from it
   are never followed here. */
static int board;

EXPORT int LIBUSB_CALL libusb_init(libusb_context** context) {
#ifdef QV20_NEEDS_ABSENT
    /* The call is what makes the DLL import qv20_absent; the declaration alone would add no
       import, and the DLL would load without its dependency. */
    if (qv20_absent() != 0) {
        return LIBUSB_ERROR_OTHER;
    }
#endif
    *context = (libusb_context*)&board;
    return 0;
}
EXPORT void LIBUSB_CALL libusb_exit(libusb_context* context) {
    (void)context;
}
EXPORT ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* context, libusb_device*** list) {
    (void)context;
    *list = calloc(2, sizeof **list);
    (*list)[0] = (libusb_device*)&board;
    /* The count leaves out the terminator: of the two zeroed slots the first now holds the board
       and the second stays NULL to end the list. */
    return 1;
}
EXPORT void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref) {
    (void)unref;
    /* Only the array came from the heap. The device in it is static and has no reference count, so
       unref changes nothing. */
    free(list);
}
EXPORT int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device,
                                                    struct libusb_device_descriptor* descriptor) {
    (void)device;
    /* Fields not set below read as zero, bNumConfigurations among them. */
    memset(descriptor, 0, sizeof *descriptor);
    descriptor->idVendor = 0x0416;
    descriptor->idProduct = 0x5963;
    return 0;
}
EXPORT uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* device) {
    (void)device;
    return 1;
}
EXPORT int LIBUSB_CALL libusb_get_port_numbers(libusb_device* device, uint8_t* ports, int length) {
    (void)device;
    if (length < 1) {
        return LIBUSB_ERROR_OVERFLOW;
    }
    /* One port number, 1, on bus 1 gives the board's name 1-1; the return value is how many bytes
       of ports were written. */
    ports[0] = 1;
    return 1;
}
EXPORT uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) {
    (void)device;
    return 2;
}
EXPORT int LIBUSB_CALL libusb_get_device_speed(libusb_device* device) {
    (void)device;
    return LIBUSB_SPEED_HIGH;
}
EXPORT int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
    const char* open = getenv("QV20_STAND_IN_OPEN");
    (void)device;
    (void)handle;
    /* The match is exact: "ACCESS" gives LIBUSB_ERROR_ACCESS, while "access", an empty value or an
       unset variable gives LIBUSB_ERROR_NOT_SUPPORTED. *handle is left unwritten either way. */
    return open != NULL && strcmp(open, "ACCESS") == 0 ? LIBUSB_ERROR_ACCESS
                                                       : LIBUSB_ERROR_NOT_SUPPORTED;
}
EXPORT void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    (void)handle;
}
EXPORT libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* handle) {
    (void)handle;
    return (libusb_device*)&board;
}
EXPORT int LIBUSB_CALL libusb_get_active_config_descriptor(libusb_device* device,
                                                           struct libusb_config_descriptor** c) {
    (void)device;
    (void)c;
    return LIBUSB_ERROR_NOT_SUPPORTED;
}
EXPORT int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* device, uint8_t index,
                                                    struct libusb_config_descriptor** c) {
    (void)device;
    (void)index;
    (void)c;
    return LIBUSB_ERROR_NOT_SUPPORTED;
}
EXPORT void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor* c) {
    (void)c;
}
EXPORT int LIBUSB_CALL libusb_set_configuration(libusb_device_handle* handle, int value) {
    (void)handle;
    (void)value;
    return LIBUSB_ERROR_NOT_SUPPORTED;
}
EXPORT int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int number) {
    (void)handle;
    (void)number;
    return LIBUSB_ERROR_NOT_SUPPORTED;
}
EXPORT int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int number) {
    (void)handle;
    (void)number;
    return LIBUSB_ERROR_NOT_SUPPORTED;
}
EXPORT int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t type,
                                               uint8_t request, uint16_t value, uint16_t index,
                                               unsigned char* data, uint16_t length,
                                               unsigned int timeout) {
    (void)handle, (void)type, (void)request, (void)value, (void)index, (void)data;
    (void)length, (void)timeout;
    return LIBUSB_ERROR_NOT_SUPPORTED;
}
EXPORT int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                            unsigned char* data, int length, int* transferred,
                                            unsigned int timeout) {
    (void)handle, (void)endpoint, (void)data, (void)length, (void)timeout;
    *transferred = 0;
    return LIBUSB_ERROR_NOT_SUPPORTED;
}
/* Returns string literals, which the caller must not free. Codes without a case, even 0 or the
   LIBUSB_ERROR_OVERFLOW of libusb_get_port_numbers, come back as LIBUSB_ERROR_OTHER, so a newly
   returned error needs its own case. */
EXPORT const char* LIBUSB_CALL libusb_error_name(int code) {
    switch (code) {
        case LIBUSB_ERROR_ACCESS:
            return "LIBUSB_ERROR_ACCESS";
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return "LIBUSB_ERROR_NOT_SUPPORTED";
        default:
            return "LIBUSB_ERROR_OTHER";
    }
}
EXPORT const char* LIBUSB_CALL libusb_strerror(int code) {
    return libusb_error_name(code);
}
