#pragma once

// The opening rule's walk on POSIX systems (base/file_io.h): a name, part by part, to the open
// folder that holds its last part, each link followed only where the rule allows. For the
// POSIX side of base/ alone.

#include <sys/stat.h>

#include <string>

#include "base/file_io.h"

namespace qv20::detail {

// An open folder and the name of one entry in it.
class Place {
  public:
    Place() = default;
    ~Place();
    Place(Place&& other) noexcept;
    Place& operator=(Place&& other) noexcept;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    // Gives the folder's descriptor away; the Place no longer closes it.
    int release() noexcept;
    void set_folder(int fd, const std::string& step, const std::string& path);

    int folder = -1;
    struct stat folder_info {};
    // The last part, never empty, "." or "..": the entry to open, create or rename over.
    std::string name;
    // The text of the last link followed to reach `name` ("/dev/null"), empty when none was.
    std::string reached_by;
};

// Whether a folder is sticky and world-writable, as /tmp: where the rule asks who owns what.
bool shared_folder(const struct stat& folder);

// The folder that holds `path`'s last part. Every folder of the path is followed by the rule,
// and the last part too when `links` is FOLLOW. A missing folder is an error ("cannot STEP
// 'PATH': No such file or directory").
Place place_of(const std::string& path, LinkUse links, const std::string& step);

// The folder `path` itself, opened by the rule (its last part too) and created, with the
// folders above it, where missing.
Place folder_of(const std::string& path, const std::string& step);

// Refuses by the rule an existing entry of the place: anything but a regular file by its kind,
// and a regular file of another user in a shared folder. `sentence` tells the refusal as one
// sentence that names the file ("fifo.jsonl is a FIFO, not a regular file"), else as "STEP
// 'PATH': REASON".
void require_writable(const Place& place, const struct stat& info, const std::string& path,
                      const std::string& step, bool sentence);

// "a FIFO", "a character device", ...
const char* kind_of(mode_t mode);

}  // namespace qv20::detail
