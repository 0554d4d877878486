/*
 * Collects the arguments without the program name, from the wide command line on Windows and from
 * argv elsewhere.
 */
#include "base/utf8_args.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include "base/file_name.h"
#endif

namespace qv20 {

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
        // The two ways of splitting must agree on the count; if they differ, argv is used.
        if (static_cast<int>(arguments.size()) == argc - first) {
            return arguments;
        }
    }
#endif
    return std::vector<std::string>(argv + first, argv + argc);
}

}  // namespace qv20
