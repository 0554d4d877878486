#include "base/windows_error.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "base/file_name.h"

namespace qv20 {
namespace {

// What only Windows says of a file: another program has it open and does not share it (a
// virus scanner or the indexer for a moment, an editor for longer).
class WindowsFileCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "windows file"; }
    std::string message(int) const override { return "used by another program"; }
};

// Windows' own text of an error, in the user's language, without its closing period and line
// end so that it reads as the other reasons do.
class WindowsTextCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "windows"; }
    std::string message(int code) const override {
        wchar_t* text = nullptr;
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (length == 0 || text == nullptr) {
            return "Windows error " + std::to_string(static_cast<DWORD>(code));
        }
        std::wstring wide(text, length);
        LocalFree(text);
        while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' ||
                                 wide.back() == L' ' || wide.back() == L'.')) {
            wide.pop_back();
        }
        return utf8_from_wide(wide);
    }
};

const std::error_category& windows_text_category() {
    static const WindowsTextCategory category;
    return category;
}

}  // namespace

std::error_code held_by_another_program() {
    static const WindowsFileCategory category;
    return {1, category};
}

std::error_code windows_error(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return {ENOENT, std::generic_category()};
        case ERROR_ACCESS_DENIED:
            return {EACCES, std::generic_category()};
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return held_by_another_program();
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return {ENOSPC, std::generic_category()};
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return {EEXIST, std::generic_category()};
        default:
            return {static_cast<int>(code), windows_text_category()};
    }
}

}  // namespace qv20
