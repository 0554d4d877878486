#include "tools/qv20-sim/supervisor.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "tools/qv20-sim/bus.h"
#include "tools/qv20-sim/event_log.h"
#include "tools/qv20-sim/script.h"

namespace qv20sim {

namespace {

// qv20-sim's own failures before COMMAND runs: a bad script, a log it cannot write, a testbed
// it cannot build, a COMMAND it cannot fork. One it cannot execute ends the child with 127, as
// in a shell.
constexpr int SETUP_STATUS = 2;
constexpr int WATCHDOG_STATUS = 124;
constexpr int NOT_FOLLOWED_STATUS = 125;
// The preload blocks signals inside emulated ioctls, so a stuck host could hang the child for
// ever: a guard thread ends everything when the main loop stops ticking.
constexpr int HOST_STALL_S = 15;

struct Session {
    const Options& options;
    GMainLoop* loop = nullptr;
    pid_t child = -1;
    int wait_status = 0;
    bool watchdog_fired = false;
    std::atomic<int64_t> heartbeat{0};
    std::atomic<pid_t> child_pid{-1};
    std::atomic<bool> done{false};
};

// The signals qv20-sim itself was started with ignored, and its signal mask, taken before GLib
// ignores SIGPIPE for its sockets: COMMAND gets them back, so that it runs as it would without
// the sim (a tool that dies of SIGPIPE does so here too).
struct StartSignals {
    sigset_t ignored;
    sigset_t mask;
};
StartSignals start_signals;

void remember_start_signals() {
    sigemptyset(&start_signals.ignored);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
            sigaddset(&start_signals.ignored, signal);
        }
    }
    pthread_sigmask(SIG_SETMASK, nullptr, &start_signals.mask);
}

// In the child, between fork and exec: only async-signal-safe calls.
void restore_start_signals() {
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN &&
            sigismember(&start_signals.ignored, signal) == 0) {
            action.sa_handler = SIG_DFL;
            sigaction(signal, &action, nullptr);
        }
    }
    sigprocmask(SIG_SETMASK, &start_signals.mask, nullptr);
}

std::vector<std::string> child_environment() {
    std::vector<std::string> env;
    std::string preload = "libumockdev-preload.so.0";
    std::string asan = "verify_asan_link_order=0";
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) == 0 && entry.size() > 11) {
            preload += ":" + entry.substr(11);
        } else if (entry.rfind("ASAN_OPTIONS=", 0) == 0 && entry.size() > 13) {
            asan = entry.substr(13).append(":").append(asan);
        } else if (entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0) {
            env.push_back(entry);
        }
    }
    env.push_back("LD_PRELOAD=" + preload);
    env.push_back("ASAN_OPTIONS=" + asan);
    return env;
}

pid_t spawn(const std::vector<std::string>& command) {
    std::vector<std::string> env = child_environment();
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const auto& a : command) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "qv20-sim: cannot start %s: %s\n", argv[0], std::strerror(errno));
        return pid;
    }
    if (pid == 0) {
        restore_start_signals();
        execvpe(argv[0], argv.data(), envp.data());
        std::fprintf(stderr, "qv20-sim: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    return pid;
}

// Sends `signal` to the child. A child that has ended already is no failure; anything else is
// reported, and answered false.
bool signal_child(pid_t pid, int signal) {
    if (kill(pid, signal) == 0 || errno == ESRCH) {
        return true;
    }
    std::fprintf(stderr, "qv20-sim: cannot send %s to COMMAND (pid %d): %s\n", strsignal(signal),
                 static_cast<int>(pid), std::strerror(errno));
    return false;
}

void on_child_exit(GPid, gint status, gpointer data) {
    auto* s = static_cast<Session*>(data);
    s->wait_status = status;
    s->child_pid = -1;
    g_main_loop_quit(s->loop);
}

gboolean on_watchdog(gpointer data) {
    auto* s = static_cast<Session*>(data);
    std::fprintf(stderr, "qv20-sim: watchdog: %s still running after %u s, killed\n",
                 s->options.command.front().c_str(), s->options.watchdog_s);
    s->watchdog_fired = true;
    if (!signal_child(s->child, SIGKILL)) {
        _exit(WATCHDOG_STATUS);  // the child's end would never come to be waited for
    }
    return G_SOURCE_REMOVE;
}

gboolean on_heartbeat(gpointer data) {
    static_cast<Session*>(data)->heartbeat = g_get_monotonic_time();
    return G_SOURCE_CONTINUE;
}

gboolean on_terminate(gpointer data) {
    auto* s = static_cast<Session*>(data);
    if (s->child > 0) {
        signal_child(s->child, SIGTERM);
    }
    return G_SOURCE_CONTINUE;
}

void guard(Session* s) {
    while (!s->done) {
        // Five looks a second notice a stall well within its limit and cost nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int64_t idle_us = g_get_monotonic_time() - s->heartbeat;
        if (!s->done && idle_us > int64_t{HOST_STALL_S} * 1000000) {
            std::fprintf(stderr, "qv20-sim: host stalled for %d s, child killed\n", HOST_STALL_S);
            const pid_t pid = s->child_pid;
            if (pid > 0) {
                signal_child(pid, SIGKILL);
            }
            _exit(WATCHDOG_STATUS);
        }
    }
}

int exit_status(const Session& s, const EventLog& log) {
    if (s.watchdog_fired) {
        return WATCHDOG_STATUS;
    }
    if (log.violation_count() > 0) {
        std::fprintf(stderr, "qv20-sim: %zu violation(s) of the script; exit %d\n",
                     log.violation_count(), NOT_FOLLOWED_STATUS);
        return NOT_FOLLOWED_STATUS;
    }
    if (WIFEXITED(s.wait_status)) {
        return WEXITSTATUS(s.wait_status);
    }
    return WIFSIGNALED(s.wait_status) ? 128 + WTERMSIG(s.wait_status) : 1;
}

// False when COMMAND could not be started.
bool run_loop(Session& s) {
    s.child = spawn(s.options.command);
    if (s.child < 0) {
        return false;
    }
    s.loop = g_main_loop_new(nullptr, FALSE);
    s.child_pid = s.child;
    g_child_watch_add(s.child, &on_child_exit, &s);
    const guint watchdog = g_timeout_add_seconds(s.options.watchdog_s, &on_watchdog, &s);
    const guint heartbeat = g_timeout_add(100, &on_heartbeat, &s);
    const guint term = g_unix_signal_add(SIGTERM, &on_terminate, &s);
    const guint intr = g_unix_signal_add(SIGINT, &on_terminate, &s);
    s.heartbeat = g_get_monotonic_time();
    std::thread guard_thread(guard, &s);
    g_main_loop_run(s.loop);
    s.done = true;
    guard_thread.join();
    for (guint id : {heartbeat, term, intr}) {
        g_source_remove(id);
    }
    if (!s.watchdog_fired) {
        g_source_remove(watchdog);
    }
    g_main_loop_unref(s.loop);
    return true;
}

}  // namespace

int run_session(const Options& options) {
    remember_start_signals();
    Script script;
    try {
        if (!options.script_path.empty()) {
            script = load_script(options.script_path);
        }
        board_ports(script, options.boards);
    } catch (const ScriptError& e) {
        std::fprintf(stderr, "qv20-sim: %s\n", e.what());
        return SETUP_STATUS;
    }
    std::FILE* log_file = nullptr;
    if (!options.log_path.empty() &&
        (log_file = std::fopen(options.log_path.c_str(), "we")) == nullptr) {
        std::fprintf(stderr, "qv20-sim: cannot write %s: %s\n", options.log_path.c_str(),
                     std::strerror(errno));
        return SETUP_STATUS;
    }
    EventLog log(log_file, true);
    Session session{options};
    int status = 0;
    try {
        Bus bus(script, options.boards, log);
        bus.start();
        status = run_loop(session) ? 0 : SETUP_STATUS;
        bus.finish();
        if (status == 0) {
            status = exit_status(session, log);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv20-sim: %s\n", e.what());
        status = SETUP_STATUS;
    }
    // A test reads the log back: one cut short must not pass for the whole story.
    if (log_file != nullptr && (std::fclose(log_file) != 0 || log.write_failed())) {
        std::fprintf(stderr, "qv20-sim: cannot write %s\n", options.log_path.c_str());
        return status == 0 ? SETUP_STATUS : status;
    }
    return status;
}

}  // namespace qv20sim
