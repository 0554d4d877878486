/*
 * Renders a save in memory and only then hands the bytes to replace_file, with the path in the
 * tools' encoding; beside that, it builds dated names and asks where to save.
 */
#include "gui/save_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "base/file_io.h"

namespace qv20gui {

std::string tool_file_name(const QString& path) {
#ifdef _WIN32
    return path.toUtf8().toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

// Replaced as every file the tools write: links followed only where the kernel would follow
// them, and nothing but a regular file replaced.
bool save_file(const QString& path, const std::function<bool(QIODevice&)>& write, QString& error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The writer fills only the buffer, so when it returns false the file at the path has not been
    // touched.
    if (!write(buffer)) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, buffer.errorString());
        return false;
    }
    try {
        qv20::replace_file(tool_file_name(path), bytes.constData(),
                           static_cast<std::size_t>(bytes.size()));
    } catch (const qv20::FileError& e) {
        // A message that is already a sentence is passed on as it stands; a bare reason gets the
        // path put before it.
        error = e.is_sentence() ? QString::fromStdString(e.what())
                                : QStringLiteral("Cannot write %1: %2")
                                      .arg(path, QString::fromStdString(e.reason()));
        return false;
    }
    return true;
}

QString dated_name(const QString& what, const QString& iso_time, const QString& suffix) {
    QString name;
    for (const QChar c : what.toLower()) {
        name += c.isLetterOrNumber() ? c : QLatin1Char('-');
    }
    QString stamp;
    for (const QChar c : iso_time) {
        if (c.isDigit()) {
            stamp += c;
        }
    }
    // Fewer than 14 digits give no stamp; further ones, such as the 250 of 08:47:10.250, are cut
    // off.
    if (stamp.size() >= 14) {
        name += QLatin1Char('-') + stamp.left(8) + QLatin1Char('-') + stamp.mid(8, 6);
    }
    return name + suffix;
}

QString ask_save_name(QWidget* parent, const QString& caption, const QString& suggested,
                      const QString& filter) {
    // filePath returns an absolute suggestion unchanged, so only a relative one lands in the
    // working directory.
    return QFileDialog::getSaveFileName(parent, caption, QDir::current().filePath(suggested),
                                        filter);
}

}  // namespace qv20gui
