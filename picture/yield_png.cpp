#include "picture/yield_png.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/file_io.h"
#include "picture/yield_picture.h"

namespace qv20gui {
namespace {

QtMessageHandler qt_handler = nullptr;
std::string picture_path;

// Qt aborts the program when the platform it was told to use cannot start (QT_QPA_PLATFORM=xcb
// without a display); the text is out by then, so the program ends with status 1 and the cause.
void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (qt_handler != nullptr) {
            qt_handler(type, context, text);
        }
        return;
    }
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    std::fprintf(stderr,
                 "%s: not drawn: the Qt platform \"%s\" could not start; unset "
                 "QT_QPA_PLATFORM to draw without a display\n",
                 picture_path.c_str(), platform.constData());
    std::fflush(stderr);
    std::_Exit(1);
}

// Text needs Qt's fonts, and they come with an application: a program that only draws gets
// one for the time of the drawing.
std::unique_ptr<QGuiApplication> application_if_none() {
    if (QCoreApplication::instance() != nullptr) {
        return nullptr;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qt_handler = qInstallMessageHandler(on_qt_message);
    static int argc = 1;
    static char name[] = "wendrel-yield";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

bool failed(const std::string& path, const std::string& why, std::string& error) {
    error = path + ": cannot write: " + why;
    return false;
}

}  // namespace

bool write_yield_png(const std::vector<qv20::yield::YieldMap>& maps, const std::string& path,
                     std::string& error) {
    picture_path = path;
    const auto application = application_if_none();
    const QImage image = YieldPicture(maps).image();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return failed(path, "the PNG could not be encoded", error);
    }
    // The tools' own replacement: links followed only as the kernel would follow them, and
    // never a device or anything else but a regular file replaced.
    try {
        qv20::replace_file(path, png.constData(), static_cast<std::size_t>(png.size()));
    } catch (const qv20::FileError& e) {
        if (e.is_sentence()) {
            error = e.what();
            return false;
        }
        return failed(path, e.reason(), error);
    }
    return true;
}

}  // namespace qv20gui
