/*
 * Draws yield maps into PNG files: one picture for all maps if it fits the size limits, otherwise
 * one file per map. write_yield_png() silences Qt, makes sure that an application exists, and then
 * has each picture drawn and written by save_picture(). A failure ends the call with false and a
 * line in `error`; files completed before it stay on disk.
 */
#include "gui/yield_png.h"

#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gui/yield_picture.h"
#include "yield/picture_layout.h"
#include "yield/run_settings.h"

namespace qv20gui {
namespace {

constexpr int PNG_QUALITY = 80;

// Text needs Qt's fonts, and they come with an application: a program that only draws gets
// one for the time of the drawing.
std::unique_ptr<QGuiApplication> application_if_none() {
    // Qt allows one application object per process, so an existing one is used and null is
    // returned.
    if (QCoreApplication::instance() != nullptr) {
        return nullptr;
    }
    // A platform already chosen in the environment wins. The variable has to be set before the
    // application is constructed, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QGuiApplication keeps referring to argc and argv for as long as it lives, so they must
    // outlast this function.
    static int argc = 1;
    static char name[] = "wendrel-yield";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

// Qt's notices (a missing XDG_RUNTIME_DIR, the offscreen platform's remarks) are not the
// program's to print; the drawing's own failures are told as errors.
void drop_notice(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // A fatal message is still shown, because the process ends here and no error can be returned.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

// Puts the former handler back on every way out of the scope. It cannot be copied, as a copy would
// restore the handler a second time.
class QuietQt {
  public:
    QuietQt() : previous_(qInstallMessageHandler(drop_notice)) {}
    ~QuietQt() { qInstallMessageHandler(previous_); }
    QuietQt(const QuietQt&) = delete;
    QuietQt& operator=(const QuietQt&) = delete;

  private:
    QtMessageHandler previous_;
};

// Always returns false, so that a caller can set the error and leave in one statement.
bool failed(const std::string& path, const QString& why, std::string& error) {
    error = path + ": cannot write: " + why.toStdString();
    return false;
}

QString size_text(QSize size) {
    return QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height());
}

bool save_picture(const YieldPicture& picture, const std::string& path, std::string& error) {
    const QImage image = picture.image();
    if (image.isNull()) {
        return failed(path, "no memory for a picture of " + size_text(picture.size()), error);
    }
    // QSaveFile writes to a temporary file and replaces `path` only in commit(), so a failure
    // leaves an earlier picture untouched.
    QSaveFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::WriteOnly)) {
        return failed(path, file.errorString(), error);
    }
    // Flat fills compress well at zlib's fastest level (quality 80), at a fraction of the time.
    if (!image.save(&file, "PNG", PNG_QUALITY)) {
        // Read before cancelWriting(), which puts an error text of its own in its place.
        const QString why = file.errorString();
        file.cancelWriting();
        return failed(path, why.isEmpty() ? QStringLiteral("the PNG could not be encoded") : why,
                      error);
    }
    if (!file.commit()) {
        return failed(path, file.errorString(), error);
    }
    return true;
}

bool fits(const YieldPicture& picture) {
    return qv20::yield::picture_fits({picture.size().width(), picture.size().height()});
}

QString too_large(const YieldPicture& picture) {
    return "a picture of " + size_text(picture.size()) + " is more than one can hold (" +
           QString::number(qv20::yield::PICTURE_SIDE_MAX) + " a side, " +
           QString::number(qv20::yield::PICTURE_PIXELS_MAX) + " in all)";
}

}  // namespace

bool write_yield_png(const std::vector<qv20::yield::YieldMap>& maps, const std::string& path,
                     std::string& error, std::vector<std::string>* files) {
    // Made before the application and so destroyed after it, which also silences what Qt says
    // while starting and ending.
    const QuietQt quiet;
    const auto application = application_if_none();
    const YieldPicture whole(maps);
    // A single map cannot be split further, so if it is too large the call fails here.
    if (fits(whole) || maps.size() < 2) {
        if (!fits(whole)) {
            return failed(path, too_large(whole), error);
        }
        if (files != nullptr) {
            files->push_back(path);
        }
        return save_picture(whole, path, error);
    }
    // One file per map, each checked before any is written.
    std::vector<YieldPicture> pictures;
    // names[m], pictures[m] and maps[m] belong together in both loops.
    const auto names = qv20::yield::numbered_files(path, maps.size());
    for (std::size_t m = 0; m < maps.size(); ++m) {
        pictures.emplace_back(std::vector<qv20::yield::YieldMap>{maps[m]});
        if (!fits(pictures.back())) {
            return failed(names[m], too_large(pictures.back()), error);
        }
    }
    for (std::size_t m = 0; m < maps.size(); ++m) {
        if (files != nullptr) {
            // Listed before the save, so after a failed one the last entry is the file that
            // failed.
            files->push_back(names[m] + ": " + qv20::yield::settings_text(maps[m].settings));
        }
        if (!save_picture(pictures[m], names[m], error)) {
            return false;
        }
    }
    return true;
}

}  // namespace qv20gui
