#include "base/utf8_args.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include <algorithm>

#include "base/file_name.h"
#endif

namespace qv20 {

#ifdef _WIN32
namespace {

// The names that a pattern with * or ? in its last part matches, each with the pattern's
// folder before it, sorted; none when it has no wildcard (or is "/?") or matches nothing.
std::vector<std::string> matches_of(const std::string& pattern) {
    // "/?" asks for the help, as Windows' own commands take it.
    if (pattern == "/?") {
        return {};
    }
    const std::size_t slash = pattern.find_last_of("\\/:");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (pattern.find_first_of("*?", start) == std::string::npos) {
        return {};
    }
    const std::string folder = pattern.substr(0, start);
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(system_name(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return {};
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(folder + utf8_from_wide(name));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// The command line as a shell elsewhere hands it over: a word with a wildcard becomes the
// names it matches, and stays as it is when it matches nothing.
std::vector<std::string> expand_wildcards(const std::vector<std::string>& words) {
    std::vector<std::string> expanded;
    for (const auto& word : words) {
        std::vector<std::string> names = matches_of(word);
        if (names.empty()) {
            expanded.push_back(word);
        } else {
            expanded.insert(expanded.end(), names.begin(), names.end());
        }
    }
    return expanded;
}

}  // namespace
#endif

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    // argv[0] is the program name, when there is one at all.
    const int first = argc > 0 ? 1 : 0;
#ifdef _WIN32
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> arguments;
        for (int i = 1; i < count; ++i) {
            arguments.push_back(utf8_from_wide(wide[i]));
        }
        LocalFree(wide);
        if (static_cast<int>(arguments.size()) == argc - first) {
            return expand_wildcards(arguments);
        }
    }
    return expand_wildcards(std::vector<std::string>(argv + first, argv + argc));
#else
    return std::vector<std::string>(argv + first, argv + argc);
#endif
}

}  // namespace qv20
