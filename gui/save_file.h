#pragma once

// Saving what a window shows: a file is written whole or not at all, and a failure names it.

#include <QString>
#include <functional>
#include <string>

class QIODevice;
class QWidget;

namespace qv20gui {

// A name chosen in a window as the tools name files (base/file_name.h): UTF-8 on Windows, the
// file system's bytes elsewhere.
std::string tool_file_name(const QString& path);

// Writes through `write` into a new file that replaces `path` only once complete. False with
// `error` set ("Cannot write /x/log.txt: Permission denied") when anything failed.
bool save_file(const QString& path, const std::function<bool(QIODevice&)>& write, QString& error);

// A name to offer for a save, so that one save does not replace the last: `what` in lower case
// with dashes for blanks, then the time `iso_time` ("2027-01-03T08:47:10Z") as
// "20270103-084710", then `suffix`: "spi-calibration-20270103-084710.txt". Without a time,
// `what` and `suffix` alone.
QString dated_name(const QString& what, const QString& iso_time, const QString& suffix);

// Asks where to save, starting at `suggested` (a file name in the working directory when it
// has no folder); empty when cancelled.
QString ask_save_name(QWidget* parent, const QString& caption, const QString& suggested,
                      const QString& filter);

}  // namespace qv20gui
