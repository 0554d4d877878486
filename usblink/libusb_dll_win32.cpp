// libusb-1.0.dll, loaded on first use. Every libusb function that usblink calls is defined here
// with the header's own signature and forwards to the DLL's, so the rest of usblink reads the
// same on both systems.

#include "usblink/libusb_dll.h"

#include <libusb.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/exit_request.h"
#include "base/file_io.h"
#include "base/file_name.h"
#include "usblink/dll_image.h"

// This one list makes both the members of Api and their lookup in load_libusb, so the two cannot
// differ. The forwarders at the end are written by hand: a forwarder whose function is not listed
// here has no member of api to call. A listed function that the DLL does not export makes the
// whole load fail.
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

// One pointer for each listed function, null until resolved. decltype takes the type, calling
// convention included, from libusb's header; the :: picks the global function, as the member bears
// the same name.
struct Api {
#define QV20_MEMBER(name) decltype(&::name) name = nullptr;
    QV20_LIBUSB_FUNCTIONS(QV20_MEMBER)
#undef QV20_MEMBER
};

// A plain struct, not atomic: load_libusb writes it under load_lock before it sets loaded, and the
// forwarders read it only after they have seen loaded as true. A write at another time would race
// with them.
Api api;
std::atomic<bool> loaded{false};
std::mutex load_lock;

constexpr const wchar_t* DLL_NAME = L"libusb-1.0.dll";

std::wstring module_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A path that does not fit is cut short and the buffer's size returned, so only a smaller
        // length proves the path complete. The buffer grows from MAX_PATH, 260, to 520, 1040 and
        // so on.
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return L"wendrel.exe";
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// "C:\Tools\" of "C:\Tools\wendrel.exe", and "wendrel.exe".
std::wstring folder_of(const std::wstring& path) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0: the folder is then
    // empty, and program_name, which relies on the same wrap, keeps the whole string.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}
std::string program_name() {
    const std::wstring path = module_path();
    return utf8_from_wide(path.substr(path.find_last_of(L"\\/") + 1));
}

std::wstring with_backslash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') {
        folder += L'\\';
    }
    return folder;
}

std::wstring system_folder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // When the buffer is too small the call returns the size it needs, not a length, hence the
    // upper bound. An empty result means that the folder is unknown, and open_dll skips it.
    return length > 0 && length < MAX_PATH ? with_backslash(folder) : L"";
}

std::wstring windows_folder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? with_backslash(folder) : L"";
}

// A PATH entry that names a folder on its own: "C:\msys64\ucrt64\bin" or "\\server\share\bin",
// never a relative one such as "." or "bin", which would be the working directory again.
bool is_absolute(const std::wstring& folder) {
    // The size test comes first so that the indexes stay in range. "C:bin" fails on its third
    // character, being relative to the current folder of drive C, and "\bin" fails both tests.
    const bool drive =
        folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
    return drive || folder.rfind(L"\\\\", 0) == 0;
}

std::vector<std::wstring> path_folders() {
    std::vector<std::wstring> folders;
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) {
        return folders;
    }
    std::wstring path(size, L'\0');
    // The first call counts the terminating null and the second does not: for "C:\a" they give 5
    // and 4, so this drops the null from the string.
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    std::size_t start = 0;
    while (start <= path.size()) {
        // min turns npos into the end of the string, so the last entry is taken too and the next
        // start ends the loop. "C:\a;;D:\b" gives "C:\a", "" and "D:\b", of which is_absolute
        // drops the empty one.
        const std::size_t end = std::min(path.find(L';', start), path.size());
        std::wstring folder = path.substr(start, end - start);
        // PATH entries may be quoted; a quote left in front would shift the drive letter and make
        // is_absolute refuse the folder.
        folder.erase(std::remove(folder.begin(), folder.end(), L'"'), folder.end());
        if (is_absolute(folder)) {
            folders.push_back(with_backslash(folder));
        }
        start = end + 1;
    }
    return folders;
}

// Where a Windows program's own search would look, less the working directory: the program's
// folder first (where the README tells users to put the DLL), then System32 and the Windows
// folder, then PATH (where MSYS2 keeps its DLLs). A DLL of that name in a folder of board files
// or downloads is never picked up.
std::vector<std::wstring> search_folders() {
    // The program's folder must stay at index 0, because open_dll words its messages by that
    // index.
    std::vector<std::wstring> folders = {folder_of(module_path()), system_folder(),
                                         windows_folder()};
    for (auto& folder : path_folders()) {
        folders.push_back(std::move(folder));
    }
    return folders;
}

bool file_exists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The reason in Windows' words, its inserts (a literal "%1") filled with the DLL's name.
std::string windows_reason(DWORD error) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores the address of its own buffer
    // through the text argument, hence the cast. LocalFree has to release that buffer, and accepts
    // the null that a failure leaves.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason =
        length > 0 ? utf8_from_wide(std::wstring(text, length)) : "error " + std::to_string(error);
    LocalFree(text);
    for (std::size_t at; (at = reason.find("%1")) != std::string::npos;) {
        reason.replace(at, 2, "libusb-1.0.dll");
    }
    // System messages end in a full stop and a line break, which would split the sentence that
    // load_failure builds around the reason.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == '.' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason;
}

bool starts_with_nocase(const std::string& text, const char* head) {
    const std::size_t n = std::strlen(head);
    return text.size() >= n && _strnicmp(text.c_str(), head, n) == 0;
}

// The first DLL that the file imports and that is neither beside it nor in System32, where the
// load looks for them; "" when each is there (then something further down is missing).
std::string missing_import(const DllImage& image, const std::wstring& folder) {
    for (const auto& name : image.imports) {
        // The API sets are names that Windows maps onto its own DLLs.
        if (starts_with_nocase(name, "api-ms-") || starts_with_nocase(name, "ext-ms-")) {
            continue;
        }
        const std::wstring wide = wide_from_utf8(name);
        // These are the two places where open_dll lets LoadLibraryExW look for dependencies. Both
        // must change together, or the message would name a DLL that is not the missing one.
        if (!file_exists(folder + wide) && !file_exists(system_folder() + wide)) {
            return name;
        }
    }
    return "";
}

// This serves only to explain a load that has already failed, so a read error must not replace the
// real one. It becomes nullopt, as for a file that is not a PE image, and load_failure then uses
// Windows' reason alone.
std::optional<DllImage> image_of(const std::wstring& path) {
    try {
        return read_dll_image(read_binary_file(utf8_from_wide(path), input::LIBRARY));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Why the DLL at `path` did not load, as a whole message.
std::string load_failure(const std::wstring& path, const std::string& where, DWORD error) {
    const std::string dll = "libusb-1.0.dll " + where;
    const std::optional<DllImage> image = image_of(path);
    // Tested before the error code, because Windows' own text for a DLL of the wrong machine does
    // not say that the bitness is the problem.
    if (image && image->machine == MACHINE_I386) {
        return dll + " is not a 64-bit DLL; take the 64-bit one";
    }
    std::string reason = windows_reason(error);
    // open_dll has already seen the file itself, so this code points to a dependency. Only direct
    // imports can be checked by name; when each of them exists, the general text has to do.
    if (error == ERROR_MOD_NOT_FOUND && image) {
        const std::string missing = missing_import(*image, folder_of(path));
        reason = missing.empty()
                     ? "a DLL that it needs is missing or cannot be loaded (" + reason + ")"
                     : "it needs " + missing + ", which is neither in its folder nor in System32";
    } else if (error == ERROR_MOD_NOT_FOUND) {
        reason = "a DLL that it needs is missing (" + reason + ")";
    }
    return dll + " was found but could not be loaded: " + reason + " (see README, Windows)";
}

struct OpenedDll {
    HMODULE dll;
    // "beside wendrel.exe" or "in C:\msys64\ucrt64\bin", for the messages.
    std::string where;
};

// The first folder that holds the file decides. If that DLL does not load, ExitRequest ends the
// search, so a broken DLL beside the program is reported and not hidden by another one in PATH.
OpenedDll open_dll() {
    const std::vector<std::wstring> folders = search_folders();
    const std::string program = program_name();
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const std::wstring path = folders[i] + DLL_NAME;
        // An empty folder would leave the bare DLL name, which file_exists would look up in the
        // working directory.
        if (folders[i].empty() || !file_exists(path)) {
            continue;
        }
        // No "missing component" dialog box: the caller reports the problem as text. The DLL's
        // own dependencies come from its folder and System32 only, never the working directory.
        DWORD old_mode = 0;
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
        HMODULE dll = LoadLibraryExW(
            path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
        // Read before the error mode is put back, since that call may overwrite the thread's last
        // error.
        const DWORD error = GetLastError();
        SetThreadErrorMode(old_mode, nullptr);
        const std::string where =
            i == 0 ? "beside " + program
                   : "in " + utf8_from_wide(folders[i].substr(0, folders[i].size() - 1));
        if (dll != nullptr) {
            return {dll, where};
        }
        throw ExitRequest(load_failure(path, where, error));
    }
    throw ExitRequest("libusb-1.0.dll not found: put it beside " + program +
                      " (see README, Windows)");
}

}  // namespace

// Looks at loaded twice: without the lock for the usual later call, then under it, as another
// thread may have finished the load while this one waited. A failure throws with loaded still
// false, so the next call searches afresh. After success the DLL is kept for good, because api
// points into it.
void load_libusb() {
    if (loaded.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard<std::mutex> guard(load_lock);
    if (loaded.load(std::memory_order_relaxed)) {
        return;
    }
    const OpenedDll opened = open_dll();
    HMODULE dll = opened.dll;
    // Filled apart from api, so that a DLL lacking a function leaves api untouched.
    Api found;
    const char* missing = nullptr;
// Looks up one export by the function's own name and remembers the first that is absent. The step
// through void (*)() is the form in which GCC accepts a cast between unrelated function types
// without a warning.
#define QV20_RESOLVE(name)                                         \
    found.name = reinterpret_cast<decltype(found.name)>(           \
        reinterpret_cast<void (*)()>(GetProcAddress(dll, #name))); \
    if (found.name == nullptr && missing == nullptr) {             \
        missing = #name;                                           \
    }
    QV20_LIBUSB_FUNCTIONS(QV20_RESOLVE)
#undef QV20_RESOLVE
    if (missing != nullptr) {
        // missing points to a string literal of this program, not into the DLL, so it can still be
        // used after this.
        FreeLibrary(dll);
        throw ExitRequest("libusb-1.0.dll " + opened.where + " has no " + missing +
                          ": it is older than libusb 1.0.16 (see README, Windows)");
    }
    api = found;
    // Pairs with the acquire loads: a thread that sees true also sees the whole of api. Stored
    // before the copy, it would let a forwarder call through a null pointer.
    loaded.store(true, std::memory_order_release);
}

}  // namespace qv20

// The forwarders. Before the DLL is loaded, libusb_init fails and nothing else can be reached
// with a valid object; the other answers are there so that a stray call never jumps to null.
using qv20::api;
using qv20::loaded;

namespace {
// Negative like libusb's other error codes, so a caller that tests for < 0 or for != 0 sees a
// failure.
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
// The negative code takes the place of the device count and list is left untouched, so the result
// must be checked before list is used.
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
    // The unsigned result has no room for an error code, so 0 stands in, as it does for the device
    // address.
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
    // Without the DLL, transferred is not written; XUsbCom::bulk sets its count to 0 beforehand.
    return ready() ? api.libusb_bulk_transfer(handle, endpoint, data, length, transferred, timeout)
                   : NOT_LOADED;
}
const char* LIBUSB_CALL libusb_error_name(int code) {
    // usb_error and the transfer trace append this to a std::string, so it must not be null. The
    // text is the name of NOT_LOADED, whatever code is passed.
    return ready() ? api.libusb_error_name(code) : "LIBUSB_ERROR_NOT_FOUND";
}
const char* LIBUSB_CALL libusb_strerror(int code) {
    return ready() ? api.libusb_strerror(code) : "libusb-1.0.dll is not loaded";
}
