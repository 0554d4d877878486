/*
 * Readies the standard streams before other work and settles the exit status at the end.
 * start_program leaves its marks in the state kept by base/output, failed writes add to it during
 * the run, and finish_program reads it back, so the first has to run before any file is opened and
 * the second after the last write.
 */
#include "base/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "base/exit_request.h"
#include "base/output.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace qv20 {

void start_program() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor is this one, as the ones below it are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // Descriptor 0 is only read, so it has no mark to carry.
        if (opened == fd && fd > 0) {
            out::mark_closed(fd == 1 ? out::Stream::standard_output : out::Stream::standard_error);
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
#endif
}

int finish_program(int status) {
    // Help and usage texts go through the C++ streams.
    std::cout.flush();
    if (!std::cout) {
        out::mark_failed(out::Stream::standard_output, EIO);
    }
    std::fflush(stdout);
    if (std::ferror(stdout)) {
        out::mark_failed(out::Stream::standard_output, EIO);
    }
    std::fflush(stderr);
    // Asked only after the flushes, which can themselves bring a write error to light.
    const int out_error = out::failure(out::Stream::standard_output);
    const int err_error = out::failure(out::Stream::standard_error);
    if (out_error != 0 && err_error == 0) {
        std::fprintf(stderr, "cannot write standard output: %s\n", std::strerror(out_error));
        std::fflush(stderr);
    }
    // A status that already tells of a failure is kept.
    if (status == STATUS_OK && (out_error != 0 || err_error != 0)) {
        return STATUS_FAILED;
    }
    return status;
}

}  // namespace qv20
