// Whole-file reads and safe replacement with the wide Windows calls, so that UTF-8 names reach
// the file system whole and an existing file can be replaced in one step.

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>

#include "base/cancel.h"
#include "base/file_io.h"
#include "base/file_name.h"
#include "base/windows_error.h"

namespace qv20 {

// The console handler's list of temporary files (base/file_io_reparse_win32.cpp).
int guard_temp_file(const std::wstring& name);
void let_go_temp_file(int slot);

namespace {

constexpr auto RENAME_PATIENCE = std::chrono::milliseconds(1000);
constexpr DWORD RENAME_PAUSE_MS = 50;

const std::error_code HELD = held_by_another_program();

[[noreturn]] void raise_file_error(std::error_code error, const char* what,
                                   const std::string& path) {
    throw FileError(error, what, path);
}

[[noreturn]] void raise_last_error(const char* what, const std::string& path) {
    raise_file_error(windows_error(GetLastError()), what, path);
}

bool is_directory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

struct Handle {
    HANDLE handle;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

}  // namespace

// Others may read and even replace the file while it is read, as on Linux.
void read_file_pieces(const std::string& path, const InputKind& kind, const PieceSink& take) {
    const std::wstring name = system_name(path);
    Handle file{CreateFileW(name.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Windows refuses to open a directory as a file; say what Linux says when reading one.
        if (code == ERROR_ACCESS_DENIED && is_directory(name)) {
            raise_file_error({EISDIR, std::generic_category()}, "cannot read", path);
        }
        raise_file_error(windows_error(code), "cannot open", path);
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.handle, &size) && static_cast<uint64_t>(size.QuadPart) > kind.max_size) {
        throw too_long(path, kind);
    }
    uint64_t total = 0;
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.handle, chunk, sizeof chunk, &got, nullptr)) {
            raise_last_error("cannot read", path);
        }
        if (got == 0) {
            return;
        }
        total += got;
        if (total > kind.max_size) {
            throw too_long(path, kind);
        }
        take(chunk, got);
        throw_if_cancelled();
    }
}

namespace {

// A new file beside `path` that no other writer can have opened. Errors name `path`, the file
// the user knows, never the temporary name.
HANDLE create_temp(const std::string& path, std::string& temp_path) {
    std::random_device seed;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp_path = path + ".tmp" + std::to_string(seed());
        HANDLE file = CreateFileW(system_name(temp_path).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            raise_last_error("cannot write", path);
        }
    }
    raise_file_error({EEXIST, std::generic_category()}, "cannot write", path);
}

void write_all(HANDLE file, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        const DWORD want = size > (DWORD{1} << 30) ? DWORD{1} << 30 : static_cast<DWORD>(size);
        DWORD put = 0;
        if (!WriteFile(file, data, want, &put, nullptr)) {
            raise_last_error("cannot write", path);
        }
        data += put;
        size -= put;
    }
}

// Why the rename over `target` was refused, once the retries are over: Windows says "access
// denied" both for a file that another program holds without sharing its deletion and for one
// the user may not replace; opening it for deletion tells the two apart.
std::error_code refusal_of(DWORD code, const std::wstring& target) {
    if (code != ERROR_ACCESS_DENIED) {
        return windows_error(code);
    }
    Handle probe{CreateFileW(target.c_str(), DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
    const DWORD probed = GetLastError();
    return probe.handle == INVALID_HANDLE_VALUE && probed == ERROR_SHARING_VIOLATION
               ? HELD
               : windows_error(code);
}

bool may_pass(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
           code == ERROR_ACCESS_DENIED;
}

// Renames the finished file over `path` in one step, returning only when the new name is on
// disk. A virus scanner or the indexer that opens the old file for a moment blocks the rename,
// so a refusal is tried again for about a second before it counts. A read-only old file is
// replaced as on Linux, where the new file keeps the old one's mode: the new file is read-only
// too.
void rename_over(const std::string& temp_path, const std::string& path) {
    const std::wstring temp = system_name(temp_path);
    const std::wstring target = system_name(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    const bool directory = exists && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    const bool read_only = exists && !directory && (attributes & FILE_ATTRIBUTE_READONLY);
    if (read_only && !SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        raise_last_error("cannot replace", path);
    }
    const auto give_up = std::chrono::steady_clock::now() + RENAME_PATIENCE;
    bool moved = false;
    DWORD code = ERROR_SUCCESS;
    for (;;) {
        moved = MoveFileExW(temp.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        code = GetLastError();
        if (moved || directory || !may_pass(code) || std::chrono::steady_clock::now() >= give_up) {
            break;
        }
        Sleep(RENAME_PAUSE_MS);
    }
    if (!moved) {
        if (read_only) {
            SetFileAttributesW(target.c_str(), attributes);
        }
        raise_file_error(refusal_of(code, target), "cannot replace", path);
    }
    if (read_only) {
        SetFileAttributesW(target.c_str(),
                           GetFileAttributesW(target.c_str()) | FILE_ATTRIBUTE_READONLY);
    }
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path, LinkUse /*links*/)
    : path_(path), target_(path), file_(0), guard_slot_(-1) {
    file_ = reinterpret_cast<intptr_t>(create_temp(path, temp_path_));
    guard_slot_ = guard_temp_file(system_name(temp_path_));
}

FileReplacement::~FileReplacement() {
    const auto file = reinterpret_cast<HANDLE>(file_);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!temp_path_.empty()) {
        DeleteFileW(system_name(temp_path_).c_str());
    }
    let_go_temp_file(guard_slot_);
}

void FileReplacement::write(const void* data, std::size_t size) {
    write_all(reinterpret_cast<HANDLE>(file_), static_cast<const char*>(data), size, path_);
}

void FileReplacement::commit() {
    const auto file = reinterpret_cast<HANDLE>(file_);
    // A full disk may only show when the data goes to the device.
    if (!FlushFileBuffers(file)) {
        raise_last_error("cannot write", path_);
    }
    file_ = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
    if (!CloseHandle(file)) {
        raise_last_error("cannot write", path_);
    }
    rename_over(temp_path_, path_);
    temp_path_.clear();
    let_go_temp_file(guard_slot_);
    guard_slot_ = -1;
}

}  // namespace qv20
