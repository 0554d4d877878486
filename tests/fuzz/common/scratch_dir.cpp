#include "tests/fuzz/common/scratch_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/output.h"

namespace qv20fuzz {
namespace {

namespace fs = std::filesystem;

std::string scratch_path;
int home_fd = -1;

void must(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void make_scratch(const char* name) {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / (std::string("qv20-fuzz-") + name + "-XXXXXX")).string();
    must(mkdtemp(pattern.data()) != nullptr);
    scratch_path = pattern;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(scratch_path, ignored);
    });
    qv20::out::set_stdout_sink([](std::string_view) {});
}

}  // namespace

InScratchDir::InScratchDir(const char* name) {
    if (scratch_path.empty()) {
        make_scratch(name);
    }
    home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    must(home_fd >= 0);
    must(chdir(scratch_path.c_str()) == 0);
}

InScratchDir::~InScratchDir() {
    must(fchdir(home_fd) == 0);
    close(home_fd);
    home_fd = -1;
}

}  // namespace qv20fuzz

namespace {

bool is_flag(const std::string& arg, const std::string& flag) {
    return arg.rfind("-" + flag + "=", 0) == 0;
}

// A path of libFuzzer's flags that is relative gets the working directory in front.
std::string absolute_flag(const std::string& arg, const std::string& cwd) {
    const std::size_t eq = arg.find('=');
    const std::string value = arg.substr(eq + 1);
    if (!value.empty() && value[0] == '/') {
        return arg;
    }
    return arg.substr(0, eq + 1) + cwd + "/" + value;
}

}  // namespace

// A crash, a timeout or a sanitizer's finding ends the run while the input is in the scratch
// folder, and libFuzzer then writes the input under its artifact prefix, relative to the
// working directory of that moment. So the prefix and an exact artifact path are made absolute
// before libFuzzer reads its flags, and a run without a prefix gets the working directory.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    const std::string cwd = std::filesystem::current_path().string();
    bool has_prefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (is_flag(arg, "artifact_prefix") || is_flag(arg, "exact_artifact_path")) {
            has_prefix = has_prefix || is_flag(arg, "artifact_prefix");
            arg = absolute_flag(arg, cwd);
        }
        args.push_back(arg);
    }
    if (!has_prefix) {
        args.insert(args.begin() + (args.empty() ? 0 : 1), "-artifact_prefix=" + cwd + "/");
    }
    for (auto& arg : args) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
    return 0;
}
