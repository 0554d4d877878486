/*
 * Splits the range into contiguous parts, reads them at explicit offsets into disjoint stretches
 * of one buffer, and joins their CRCs in file order. The threads share one Job that they only
 * read, and each writes just its own Part and bytes, so nothing is locked. The results are looked
 * at only after every thread has been joined.
 */
#include "pack/parallel_read.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "base/read_at.h"
#include "pack/pack_crc.h"

namespace qv20::pack {
namespace {

constexpr std::size_t PIECE = std::size_t{1} << 20;
// Below this a part is not worth a thread of its own.
constexpr std::size_t MIN_PART = std::size_t{16} << 20;
constexpr unsigned MAX_THREADS = 8;

struct Part {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool complete = false;
    uint32_t crc = 0;
};

struct Job {
    int fd;
    uint8_t* into;
    bool want_crc;
    std::size_t crc_from;
};

// Pieces must come in file order, since part.crc carries over from one to the next. Bytes before
// crc_from are left out: with crc_from 8, a piece of 100 bytes at 0 adds bytes 8 to 99.
void checksum(const Job& job, Part& part, std::size_t at, std::size_t got) {
    std::size_t from = std::max(at, job.crc_from);
    if (job.want_crc && from < at + got) {
        part.crc = crc32_of(part.crc, job.into + from, at + got - from);
    }
}

void read_part(const Job& job, Part& part) {
    for (std::size_t at = part.begin; at < part.end;) {
        const long long got = read_at(job.fd, job.into + at, std::min(PIECE, part.end - at), at);
        if (got <= 0) {
            return;  // a read error, or the file ended before its size said
        }
        checksum(job, part, at, static_cast<std::size_t>(got));
        at += static_cast<std::size_t>(got);
    }
    part.complete = true;
}

unsigned thread_count(std::size_t size) {
    // hardware_concurrency may return 0 when the number is not known.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::size_t by_size = std::max<std::size_t>(1, size / MIN_PART);
    return static_cast<unsigned>(std::min<std::size_t>({MAX_THREADS, cores, by_size}));
}

// Every part is read once: on a thread of its own where one can be started, else right here.
void read_all(const Job& job, std::vector<Part>& parts) {
    std::vector<std::thread> threads;
    std::size_t next = 1;
    try {
        for (; next < parts.size(); ++next) {
            threads.emplace_back(read_part, std::cref(job), std::ref(parts[next]));
        }
    } catch (const std::system_error&) {
        // next still names the part whose thread failed to start, so no part is skipped or read
        // twice.
        for (; next < parts.size(); ++next) {
            read_part(job, parts[next]);
        }
    }
    read_part(job, parts[0]);
    for (auto& thread : threads) {
        thread.join();
    }
}

}  // namespace

PartsRead read_in_parts(int fd, uint8_t* into, std::size_t size, bool want_crc,
                        std::size_t crc_from) {
    std::vector<Part> parts(thread_count(size));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The last part takes the remainder: 50331650 bytes in 3 parts give 16777216, 16777216 and
        // 16777218.
        parts[i].begin = size / parts.size() * i;
        parts[i].end = i + 1 == parts.size() ? size : size / parts.size() * (i + 1);
    }
    Job job{fd, into, want_crc, crc_from};
    read_all(job, parts);

    PartsRead result;
    uint32_t crc = 0;
    for (const auto& part : parts) {
        if (!part.complete) {
            return result;
        }
        // A part wholly before crc_from has CRC 0 and length 0, which leaves the joined value as
        // it was.
        std::size_t from = std::max(part.begin, crc_from);
        crc = crc32_joined(crc, part.crc, part.end > from ? part.end - from : 0);
    }
    result.complete = true;
    if (want_crc) {
        result.crc = crc;
    }
    return result;
}

}  // namespace qv20::pack
