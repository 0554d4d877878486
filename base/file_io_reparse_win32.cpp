// The opening rule on Windows: a reparse point (a junction, a symbolic link, a mount point) is
// never written through, the results log and trace are appended to without following one, and
// the temporary files of replacements are removed when the console asks the program to end.

#include <windows.h>

#include <atomic>
#include <cwchar>
#include <filesystem>
#include <system_error>

#include "base/file_io.h"
#include "base/file_name.h"
#include "base/shown_text.h"
#include "base/windows_error.h"

namespace qv20 {
namespace {

std::error_code last_error() {
    return windows_error(GetLastError());
}

bool is_reparse_point(const std::wstring& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

[[noreturn]] void refuse_reparse_point(const std::string& step, const std::string& path,
                                       const std::string& part) {
    throw FileError::sentence({EACCES, std::generic_category()}, step, path,
                              shown_text(part) + " is a junction or a link; not followed");
}

// Every part of `path`, from the first folder to the last part, refused when it is a reparse
// point.
void refuse_reparse_points_along(const std::string& step, const std::string& path) {
    std::filesystem::path walked;
    for (const auto& part : path_from_utf8(path)) {
        walked /= part;
        if (walked == walked.root_path() || walked == walked.root_name()) {
            continue;
        }
        if (is_reparse_point(walked.wstring())) {
            refuse_reparse_point(step, path, utf8_of(walked));
        }
    }
}

// The opened file itself: a reparse point put in the name's place since it was looked at, or
// anything but a file on a disk, is refused.
void check_opened(HANDLE file, const std::string& step, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        const std::error_code error = last_error();
        CloseHandle(file);
        throw FileError(error, step, path);
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        CloseHandle(file);
        refuse_reparse_point(step, path, path);
    }
    if (GetFileType(file) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(file);
        throw FileError::sentence({EINVAL, std::generic_category()}, step, path,
                                  shown_text(path) + " is not a regular file");
    }
}

// The temporary files of replacements, for the console handler: fixed slots, as a handler runs
// while the program's other threads go on.
struct TempSlot {
    std::atomic<bool> used{false};
    wchar_t name[MAX_PATH * 4];
};
constexpr int TEMP_SLOTS = 32;
TempSlot temp_slots[TEMP_SLOTS];

}  // namespace

intptr_t open_appending(const std::string& path, const std::string& step) {
    const std::wstring name = system_name(path);
    if (is_reparse_point(name)) {
        refuse_reparse_point(step, path, path);
    }
    HANDLE file =
        CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw FileError(last_error(), step, path);
    }
    check_opened(file, step, path);
    return reinterpret_cast<intptr_t>(file);
}

OutputFolder::OutputFolder(const std::string& path) : path_(path), handle_(-1) {
    const char* step = "cannot create the folder";
    refuse_reparse_points_along(step, path);
    std::error_code error;
    std::filesystem::create_directories(path_from_utf8(path), error);
    if (error) {
        throw FileError(error, step, path);
    }
    refuse_reparse_points_along(step, path);
}

OutputFolder::~OutputFolder() = default;

// The name is checked here: a folder or a reparse point is not a regular file. The replacement
// itself renames over the name, never writing through it.
FileReplacement::FileReplacement(const OutputFolder& folder, const std::string& name)
    : FileReplacement(
          [&] {
              const std::string path = folder.path() + "/" + name;
              const DWORD attributes = GetFileAttributesW(system_name(path).c_str());
              if (attributes != INVALID_FILE_ATTRIBUTES &&
                  (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
                  throw FileError({EINVAL, std::generic_category()}, "cannot write", path,
                                  "not a regular file");
              }
              return path;
          }(),
          LinkUse::REPLACE_NAME) {}

int guard_temp_file(const std::wstring& name) {
    if (name.size() >= sizeof temp_slots[0].name / sizeof(wchar_t)) {
        return -1;
    }
    for (int i = 0; i < TEMP_SLOTS; ++i) {
        bool expected = false;
        if (temp_slots[i].used.compare_exchange_strong(expected, true)) {
            std::wmemcpy(temp_slots[i].name, name.c_str(), name.size() + 1);
            return i;
        }
    }
    return -1;
}

void let_go_temp_file(int slot) {
    if (slot >= 0) {
        temp_slots[slot].name[0] = L'\0';
        temp_slots[slot].used.store(false);
    }
}

void remove_temporary_files() noexcept {
    for (auto& slot : temp_slots) {
        if (slot.used.load() && slot.name[0] != L'\0') {
            DeleteFileW(slot.name);
        }
    }
}

}  // namespace qv20
