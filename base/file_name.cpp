/*
 * Converts file names between the UTF-8 text used inside the program and the form the system's
 * calls take, with one set of functions for Windows and another for other systems. On Windows a
 * name is widened first, and system_name() then lengthens it with a prefix only when its full path
 * is long; open_file() and system_path() both go through it. Elsewhere the bytes pass through
 * unchanged.
 */
#include "base/file_name.h"

#ifdef _WIN32
#include <windows.h>

#include <cerrno>
#else
#include <algorithm>
#endif

namespace qv20 {

#ifdef _WIN32

bool same_name_ignoring_case(const std::string& a, const std::string& b) {
    const std::wstring wide_a = wide_from_utf8(a);
    const std::wstring wide_b = wide_from_utf8(b);
    return CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring wide_from_utf8(const std::string& text) {
    // The conversion call reports a length of zero as an error, so empty text is answered before
    // it.
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // The first call only measures, the second fills. As the size is passed explicitly, no
    // terminating zero is counted or written.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string utf8_from_wide(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::wstring system_name(const std::string& name) {
    constexpr std::size_t SHORT_ENOUGH = 248;
    std::wstring wide = wide_from_utf8(name);
    // A name already in the long form is kept, so a second pass adds no second prefix.
    if (wide.rfind(L"\\\\?\\", 0) == 0) {
        return wide;
    }
    // The size that the full path needs, its terminating zero included.
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    // A full path of 247 characters needs 248 and stays as it is; one of 248 needs 249 and is
    // prefixed.
    if (size == 0 || size - 1 < SHORT_ENOUGH) {
        return wide;
    }
    std::wstring full(size, L'\0');
    // On success this call returns the length without the terminating zero, so the resize drops
    // it. The path must be full here because Windows resolves no "." or ".." and converts no "/"
    // after the prefix.
    full.resize(GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
    // A network path \\server\share becomes \\?\UNC\server\share, its two leading backslashes
    // dropped.
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::filesystem::path path_from_utf8(const std::string& name) {
    return std::filesystem::path(wide_from_utf8(name));
}

std::filesystem::path system_path(const std::string& name) {
    return std::filesystem::path(system_name(name));
}

std::string utf8_of(const std::filesystem::path& path) {
    return utf8_from_wide(path.native());
}

std::FILE* open_file(const std::string& name, const char* mode) {
    const std::wstring wide_name = system_name(name);
    std::FILE* file = _wfopen(wide_name.c_str(), wide_from_utf8(mode).c_str());
    // Windows refuses to open a directory as a file; say so as Linux does when reading one.
    if (file == nullptr && errno == EACCES) {
        const DWORD attributes = GetFileAttributesW(wide_name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            errno = EISDIR;
        }
    }
    return file;
}

#else

bool same_name_ignoring_case(const std::string& a, const std::string& b) {
    // 'a' (97) becomes 'A' (65); bytes of non-ASCII letters stay, so "é" and "É" differ.
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    // Sizes are compared first, as std::equal would otherwise read past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return fold(x) == fold(y); });
}

std::filesystem::path path_from_utf8(const std::string& name) {
    return std::filesystem::path(name);
}

std::filesystem::path system_path(const std::string& name) {
    return std::filesystem::path(name);
}

std::string utf8_of(const std::filesystem::path& path) {
    return path.native();
}

std::FILE* open_file(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

#endif

}  // namespace qv20
