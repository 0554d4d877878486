/*
 * Walks two levels of folders and returns the log files found, each with the name of the station
 * folder it lay in. list reads the upper folder and calls station_files for each folder inside;
 * both take their sorted entries from entries_of. What is passed over goes to the complaint
 * callback, and the object remembers what it has told, so that list can be called again and again
 * without repeating itself.
 */
#include "yield/station_copies.h"

#include <algorithm>
#include <filesystem>

#include "base/file_name.h"
#include "yield/natural_order.h"

namespace qv20::yield {
namespace {

namespace fs = std::filesystem;

std::string joined(const std::string& folder, const std::string& name) {
    const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    return folder + (separated ? "" : "/") + name;
}

// The names of a folder's entries with what they are (a link is itself, not what it names), in
// natural order; false when the folder cannot be read, `error` saying why.
struct Entry {
    std::string name;
    fs::file_type type;
};
bool entries_of(const std::string& folder, std::vector<Entry>& entries, std::error_code& error) {
    for (fs::directory_iterator it(system_path(folder), error), end; !error && it != end;
         it.increment(error)) {
        // A failed status does not end the walk: the entry's type is then neither regular nor
        // directory, so the callers pass it over. Links are not followed either, so a link to a
        // log or to a folder is passed over too.
        std::error_code ignored;
        entries.push_back({utf8_of(it->path().filename()), it->symlink_status(ignored).type()});
    }
    // Runs after a failed walk as well, but both callers drop the entries when false is returned.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return natural_less(a.name, b.name); });
    return !error;
}

}  // namespace

void StationCopies::tell_once(const std::string& text, const Complaint& complain) {
    if (told_.insert(text).second) {
        complain(text);
    }
}

std::vector<std::string> StationCopies::station_files(const std::string& folder,
                                                      const Complaint& complain, ReadCount& count) {
    std::vector<Entry> entries;
    std::error_code error;
    if (!entries_of(folder, entries, error)) {
        // The key is the folder alone, without the reason, so a second failure for another reason
        // is neither told nor counted again.
        if (told_.insert(folder).second) {
            complain(folder + ": cannot read: " + error.message());
            ++count.unread_files;
        }
        return {};
    }
    const std::string start = REPORT_NAME;
    std::vector<std::string> files;
    for (const auto& entry : entries) {
        const std::string path = joined(folder, entry.name);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "station.jsonl-1.gz" passes, "old-station.jsonl" does not.
        if (entry.name.rfind(start, 0) != 0) {
            tell_once(path + ": not a station's results log (" + start + "*); not read", complain);
        } else if (entry.type != fs::file_type::regular) {
            tell_once(path + ": not a regular file; not read", complain);
        } else if (entry.name != start) {
            files.push_back(path);
        }
    }
    // The report itself last: its lines are the newest.
    const auto report = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
        return entry.name == start && entry.type == fs::file_type::regular;
    });
    if (report != entries.end()) {
        files.push_back(joined(folder, start));
    }
    return files;
}

std::vector<StationFile> StationCopies::list(const Complaint& complain, ReadCount& count) {
    std::vector<Entry> entries;
    std::error_code error;
    if (!entries_of(dir_, entries, error)) {
        if (!unreadable_told_) {
            complain(dir_ + ": cannot read: " + error.message());
            ++count.unread_files;
            unreadable_told_ = true;
        }
        return {};
    }
    // Cleared on success, so that a later failure of the upper folder is told and counted anew.
    unreadable_told_ = false;
    std::vector<StationFile> files;
    for (const auto& entry : entries) {
        const std::string folder = joined(dir_, entry.name);
        if (entry.type != fs::file_type::directory) {
            tell_once(folder + ": not a station's folder; not read", complain);
            continue;
        }
        for (auto& path : station_files(folder, complain, count)) {
            // The path is moved out of the temporary list, while the station's name is copied
            // because its other files need it too.
            files.push_back({std::move(path), entry.name});
        }
    }
    return files;
}

}  // namespace qv20::yield
