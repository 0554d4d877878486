// wendrel-yield's picture when it is drawn by the module of the windowed package: loads
// QV20_YIELD_PNG_MODULE_FROM_BIN (relative to the program's own directory) on the first
// picture. Without that package the picture is not written and the error says which package
// draws it.

#include <dlfcn.h>

#include <climits>
#include <string>
#include <vector>

#include <unistd.h>

#include "picture/yield_png.h"

namespace qv20gui {
namespace {

using WriteYieldPng = bool (*)(const std::vector<qv20::yield::YieldMap>&, const std::string&,
                               std::string&, std::vector<std::string>*);

// The module's path beside the running program, or empty when /proc/self/exe cannot be read.
std::string module_path() {
    char exe[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (size <= 0) {
        return {};
    }
    const std::string program(exe, static_cast<size_t>(size));
    return program.substr(0, program.rfind('/') + 1) + QV20_YIELD_PNG_MODULE_FROM_BIN;
}

}  // namespace

bool write_yield_png(const std::vector<qv20::yield::YieldMap>& maps, const std::string& path,
                     std::string& error, std::vector<std::string>* files) {
    const std::string module = module_path();
    void* handle = module.empty() ? nullptr : ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto* write = handle == nullptr
                      ? nullptr
                      : reinterpret_cast<WriteYieldPng>(::dlsym(handle, "qv20_write_yield_png"));
    if (write == nullptr) {
        const char* reason = ::dlerror();
        error = path + ": not drawn: pictures need the package " QV20_YIELD_PNG_PACKAGE " (" +
                (reason != nullptr ? std::string(reason) : "cannot find " + module) + ")";
        return false;
    }
    // The module stays loaded: Qt's application object lives on in it until the program ends.
    return write(maps, path, error, files);
}

}  // namespace qv20gui
