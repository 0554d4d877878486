// libusb-1.0.dll, loaded on first use. Every libusb function that usblink calls is defined here
// with the header's own signature and forwards to the DLL's, so the rest of usblink reads the
// same on both systems.

#include "usblink/libusb_dll.h"

#include <libusb.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "base/exit_request.h"

#define QV20_LIBUSB_FUNCTIONS(X)           \
    X(libusb_init)                         \
    X(libusb_exit)                         \
    X(libusb_get_device_list)              \
    X(libusb_free_device_list)             \
    X(libusb_get_device_descriptor)        \
    X(libusb_get_bus_number)               \
    X(libusb_get_port_numbers)             \
    X(libusb_get_device_address)           \
    X(libusb_get_device_speed)             \
    X(libusb_open)                         \
    X(libusb_close)                        \
    X(libusb_get_device)                   \
    X(libusb_get_active_config_descriptor) \
    X(libusb_get_config_descriptor)        \
    X(libusb_free_config_descriptor)       \
    X(libusb_set_configuration)            \
    X(libusb_claim_interface)              \
    X(libusb_release_interface)            \
    X(libusb_control_transfer)             \
    X(libusb_bulk_transfer)                \
    X(libusb_error_name)                   \
    X(libusb_strerror)

namespace qv20 {
namespace {

struct Api {
#define QV20_MEMBER(name) decltype(&::name) name = nullptr;
    QV20_LIBUSB_FUNCTIONS(QV20_MEMBER)
#undef QV20_MEMBER
};

Api api;
std::atomic<bool> loaded{false};
std::mutex load_lock;

// Only the program's own folder is searched: a DLL of that name in the working directory (a
// folder of board files, a download folder) is never picked up.
std::wstring dll_beside_program() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return L"libusb-1.0.dll";
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"libusb-1.0.dll";
}

std::string windows_reason(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason;
}

HMODULE open_dll() {
    // No "missing component" dialog box: the caller reports the problem as text.
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    HMODULE dll =
        LoadLibraryExW(dll_beside_program().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = GetLastError();
    SetThreadErrorMode(old_mode, nullptr);
    if (dll != nullptr) {
        return dll;
    }
    if (error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
        error == ERROR_PATH_NOT_FOUND) {
        throw ExitRequest(
            "libusb-1.0.dll not found: put it beside wendrel.exe (see README, Windows)");
    }
    throw ExitRequest("libusb-1.0.dll beside wendrel.exe cannot be loaded: " +
                      windows_reason(error) + " (see README, Windows)");
}

}  // namespace

void load_libusb() {
    if (loaded.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard<std::mutex> guard(load_lock);
    if (loaded.load(std::memory_order_relaxed)) {
        return;
    }
    HMODULE dll = open_dll();
    Api found;
    const char* missing = nullptr;
#define QV20_RESOLVE(name)                                         \
    found.name = reinterpret_cast<decltype(found.name)>(           \
        reinterpret_cast<void (*)()>(GetProcAddress(dll, #name))); \
    if (found.name == nullptr && missing == nullptr) {             \
        missing = #name;                                           \
    }
    QV20_LIBUSB_FUNCTIONS(QV20_RESOLVE)
#undef QV20_RESOLVE
    if (missing != nullptr) {
        FreeLibrary(dll);
        throw ExitRequest(std::string("libusb-1.0.dll beside wendrel.exe has no ") + missing +
                          ": it is older than libusb 1.0.16 (see README, Windows)");
    }
    api = found;
    loaded.store(true, std::memory_order_release);
}

}  // namespace qv20

// The forwarders. Before the DLL is loaded, libusb_init fails and nothing else can be reached
// with a valid object; the other answers are there so that a stray call never jumps to null.
using qv20::api;
using qv20::loaded;

namespace {
constexpr int NOT_LOADED = LIBUSB_ERROR_NOT_FOUND;
bool ready() {
    return loaded.load(std::memory_order_acquire);
}
}  // namespace

int LIBUSB_CALL libusb_init(libusb_context** context) {
    return ready() ? api.libusb_init(context) : NOT_LOADED;
}
void LIBUSB_CALL libusb_exit(libusb_context* context) {
    if (ready()) {
        api.libusb_exit(context);
    }
}
ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* context, libusb_device*** list) {
    return ready() ? api.libusb_get_device_list(context, list) : NOT_LOADED;
}
void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref_devices) {
    if (ready()) {
        api.libusb_free_device_list(list, unref_devices);
    }
}
int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device,
                                             struct libusb_device_descriptor* descriptor) {
    return ready() ? api.libusb_get_device_descriptor(device, descriptor) : NOT_LOADED;
}
uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* device) {
    return ready() ? api.libusb_get_bus_number(device) : 0;
}
int LIBUSB_CALL libusb_get_port_numbers(libusb_device* device, uint8_t* ports, int length) {
    return ready() ? api.libusb_get_port_numbers(device, ports, length) : NOT_LOADED;
}
uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) {
    return ready() ? api.libusb_get_device_address(device) : 0;
}
int LIBUSB_CALL libusb_get_device_speed(libusb_device* device) {
    return ready() ? api.libusb_get_device_speed(device) : LIBUSB_SPEED_UNKNOWN;
}
int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
    return ready() ? api.libusb_open(device, handle) : NOT_LOADED;
}
void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
    if (ready()) {
        api.libusb_close(handle);
    }
}
libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* handle) {
    return ready() ? api.libusb_get_device(handle) : nullptr;
}
int LIBUSB_CALL libusb_get_active_config_descriptor(libusb_device* device,
                                                    struct libusb_config_descriptor** config) {
    return ready() ? api.libusb_get_active_config_descriptor(device, config) : NOT_LOADED;
}
int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* device, uint8_t index,
                                             struct libusb_config_descriptor** config) {
    return ready() ? api.libusb_get_config_descriptor(device, index, config) : NOT_LOADED;
}
void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
    if (ready()) {
        api.libusb_free_config_descriptor(config);
    }
}
int LIBUSB_CALL libusb_set_configuration(libusb_device_handle* handle, int configuration) {
    return ready() ? api.libusb_set_configuration(handle, configuration) : NOT_LOADED;
}
int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int number) {
    return ready() ? api.libusb_claim_interface(handle, number) : NOT_LOADED;
}
int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int number) {
    return ready() ? api.libusb_release_interface(handle, number) : NOT_LOADED;
}
int LIBUSB_CALL libusb_control_transfer(libusb_device_handle* handle, uint8_t request_type,
                                        uint8_t request, uint16_t value, uint16_t index,
                                        unsigned char* data, uint16_t length,
                                        unsigned int timeout) {
    return ready() ? api.libusb_control_transfer(handle, request_type, request, value, index, data,
                                                 length, timeout)
                   : NOT_LOADED;
}
int LIBUSB_CALL libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                     unsigned char* data, int length, int* transferred,
                                     unsigned int timeout) {
    return ready() ? api.libusb_bulk_transfer(handle, endpoint, data, length, transferred, timeout)
                   : NOT_LOADED;
}
const char* LIBUSB_CALL libusb_error_name(int code) {
    return ready() ? api.libusb_error_name(code) : "LIBUSB_ERROR_NOT_FOUND";
}
const char* LIBUSB_CALL libusb_strerror(int code) {
    return ready() ? api.libusb_strerror(code) : "libusb-1.0.dll is not loaded";
}
