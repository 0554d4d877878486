#include "tests/support/sim_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv20test {
namespace {

void drain(int fd_out, int fd_err, std::string& out, std::string& err) {
    pollfd fds[2] = {{fd_out, POLLIN, 0}, {fd_err, POLLIN, 0}};
    int open_fds = 2;
    char buffer[65536];
    while (open_fds > 0) {
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        for (auto& p : fds) {
            if (p.fd < 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            ssize_t got = ::read(p.fd, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(p.fd);
                p.fd = -1;
                --open_fds;
            } else {
                (p.fd == fd_out ? out : err).append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
}

}  // namespace

std::string make_temp_dir() {
    char name[] = "/tmp/qv20-test-XXXXXX";
    if (::mkdtemp(name) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return name;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string self_path() {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::vector<uint8_t> pattern_bytes(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

std::vector<nlohmann::json> SimResult::of_kind(const std::string& kind, int board) const {
    std::vector<nlohmann::json> lines;
    for (const auto& line : log) {
        if (line.value("kind", "") == kind && (board < 0 || line.value("board", -1) == board)) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<nlohmann::json> SimResult::transfers(int board) const {
    std::vector<nlohmann::json> lines;
    for (const auto& line : log) {
        const std::string kind = line.value("kind", "");
        if ((kind == "control" || kind == "bulk_out" || kind == "bulk_in") &&
            line.value("board", -1) == board) {
            lines.push_back(line);
        }
    }
    return lines;
}

SimResult run_under_sim(const SimRun& run) {
    const std::string dir = run.workdir.empty() ? make_temp_dir() : run.workdir;
    const std::string meta = make_temp_dir();
    const std::string script_path = meta + "/script.json";
    const std::string log_path = meta + "/log.jsonl";
    write_file(script_path, run.script);

    std::vector<std::string> words = {QV20_SIM_PATH, "--script", script_path};
    if (run.log) {
        words.insert(words.end(), {"--log", log_path});
    }
    words.insert(words.end(), run.extra_sim_args.begin(), run.extra_sim_args.end());
    words.push_back("--");
    words.insert(words.end(), run.command.begin(), run.command.end());

    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            ::close(fd);
        }
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(error));
    }
    if (pid == 0) {
        if (::dup2(out_pipe[1], 1) < 0 || ::dup2(err_pipe[1], 2) < 0 || ::chdir(dir.c_str()) != 0) {
            ::_exit(126);
        }
        for (const auto& [name, value] : run.env) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv;
        for (const auto& w : words) {
            argv.push_back(const_cast<char*>(w.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    SimResult result;
    drain(out_pipe[0], err_pipe[0], result.out, result.err);
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("waitpid failed: ") + std::strerror(errno));
        }
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);

    std::istringstream lines(read_file(log_path));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            result.log.push_back(nlohmann::json::parse(line));
        }
    }
    std::remove(script_path.c_str());
    std::remove(log_path.c_str());
    ::rmdir(meta.c_str());
    return result;
}

}  // namespace qv20test
