/*
 * Runs a program to its end and returns its status, its output and the time it took. run_process
 * makes a temporary directory, lets run_child start the program with both output streams sent to
 * files there, reads the files once the child has ended and removes the directory. The helpers
 * exist twice under the same names, for Windows and for POSIX systems, so run_process itself has
 * no platform branch. A program that cannot be started raises an exception on Windows but shows as
 * status 127 elsewhere.
 */
#include "tests/support/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace qv20test {
namespace {

#ifdef _WIN32

// Takes the text as UTF-8, whatever the system's code page is.
std::wstring wide(const std::string& text) {
    return std::filesystem::u8path(text).wstring();
}

// One argument as the C runtime's parser reads it back: quotes around, a backslash run before
// a quote doubled.
std::wstring quoted(const std::wstring& arg) {
    std::wstring q = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled and one more backslash escapes the quote, so a run of
        // 1 becomes 3. Before other characters backslashes mean themselves and stay as they are.
        q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, L'\\');
    return q + L"\"";
}

HANDLE open_capture(const std::string& path) {
    // TRUE makes the handle inheritable; without it the child could not use the file as its
    // standard stream.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Leaves cpu_seconds as it was, so the result keeps its initial 0.
int run_child(const std::vector<std::string>& argv, const std::string& dir, const Environment& env,
              const std::string& out_path, const std::string& err_path, double& /*cpu_seconds*/) {
    if (!env.empty()) {
        throw std::invalid_argument("run_process: no environment of the child's own on Windows");
    }
    std::wstring line;
    for (const auto& a : argv) {
        line += (line.empty() ? L"" : L" ") + quoted(wide(a));
    }
    HANDLE out = open_capture(out_path);
    HANDLE err = open_capture(err_path);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION child{};
    // CreateProcessW may write into the command line, hence the mutable buffer. The program's path
    // is also passed by itself, so it is not guessed from the line at a space.
    const BOOL started = CreateProcessW(wide(argv[0]).c_str(), line.data(), nullptr, nullptr, TRUE,
                                        0, nullptr, wide(dir).c_str(), &start, &child);
    // The child has its own copies by now. Closing these before the check covers the failed start
    // as well.
    CloseHandle(out);
    CloseHandle(err);
    if (!started) {
        throw std::runtime_error("cannot start " + argv[0]);
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    return static_cast<int>(code);
}

// The child writes its standard streams in text mode, which ends lines with CR LF on Windows;
// the tests compare lines as the program means them.
std::string lines_of(std::string text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before an LF goes: "a\r\r\nb" becomes "a\r\nb", and a lone CR stays.
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            lines += text[i];
        }
    }
    return lines;
}

#else

int open_capture(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
}

// Runs in the forked child and does not return. It leaves through _exit, so the buffers and exit
// handlers copied from the test program are not run a second time.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::string& dir,
                             const Environment& env, const std::string& out_path,
                             const std::string& err_path) {
    const int out = open_capture(out_path);
    const int err = open_capture(err_path);
    // The capture files are opened before chdir and the program is started after it, so a relative
    // argv[0] counts from dir.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(dir.c_str())) {
        ::_exit(127);
    }
    for (const auto& [name, value] : env) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        // The pointers lead into argv's strings, which live until execv replaces the process. The
        // cast is there because execv's signature takes non-const char pointers.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

double seconds_of(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

int run_child(const std::vector<std::string>& argv, const std::string& dir, const Environment& env,
              const std::string& out_path, const std::string& err_path, double& cpu_seconds) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        exec_child(argv, dir, env, out_path, err_path);
    }
    int wait_status = 0;
    rusage usage{};
    // A signal can interrupt the wait, which is then repeated. wait4 gives the usage of this one
    // child, where getrusage would add up all the children waited for so far.
    while (::wait4(pid, &wait_status, 0, &usage) != pid) {
        if (errno != EINTR) {
            throw std::runtime_error("wait4 failed");
        }
    }
    cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

std::string lines_of(std::string text) {
    return text;
}

#endif

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& dir,
                          const Environment& env) {
    const std::string capture = make_temp_dir("qv20-capture");
    const std::string out_path = capture + "/out";
    const std::string err_path = capture + "/err";
    ProcessResult result;
    // The measured time includes creating the process, not only its run.
    const auto start = std::chrono::steady_clock::now();
    result.status = run_child(argv, dir, env, out_path, err_path, result.cpu_seconds);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.out = lines_of(read_file(out_path));
    result.err = lines_of(read_file(err_path));
    // A directory that cannot be removed must not cost the test its result.
    std::error_code ignored;
    std::filesystem::remove_all(capture, ignored);
    return result;
}

}  // namespace qv20test
