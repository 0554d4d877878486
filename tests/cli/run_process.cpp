/*
 * Runs a program in a given directory and returns its exit status and both output streams. The
 * forked child writes to files in a temporary directory of its own. The parent waits for it to
 * end, reads the files and then deletes that directory.
 */
#include "tests/cli/run_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qv20::test {
namespace {

// Standard output and error go to files rather than pipes, so that a talkative child can never
// block on a full pipe while the parent waits.
int open_capture(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::string& dir,
                             const std::string& out_path, const std::string& err_path) {
    const int out = open_capture(out_path);
    const int err = open_capture(err_path);
    // Both files are opened before chdir, so a relative capture path still resolves in the
    // parent's directory. A failure here reaches the caller as status 127, not as an exception.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(dir.c_str())) {
        ::_exit(127);
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& dir) {
    const std::string capture = make_temp_dir();
    const std::string out_path = capture + "/out";
    const std::string err_path = capture + "/err";
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        exec_child(argv, dir, out_path, err_path);
    }
    int wait_status = 0;
    if (::waitpid(pid, &wait_status, 0) != pid) {
        throw std::runtime_error("waitpid failed");
    }
    ProcessResult result;
    // A child that exits with 3 gives 3; one killed by a signal gives -1.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.out = read_text(out_path);
    result.err = read_text(err_path);
    std::filesystem::remove_all(capture);
    return result;
}

std::string make_temp_dir() {
    // mkdtemp overwrites the six X's in place, so this must be a writable string. Removing the
    // directory is left to the caller.
    std::string pattern = (std::filesystem::temp_directory_path() / "wendrel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

std::string read_text(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace qv20::test
