#include "picture/yield_png.h"

#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <memory>

#include "picture/yield_picture.h"

namespace qv20gui {
namespace {

// Text needs Qt's fonts, and they come with an application: a program that only draws gets
// one for the time of the drawing.
std::unique_ptr<QGuiApplication> application_if_none() {
    if (QCoreApplication::instance() != nullptr) {
        return nullptr;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "wendrel-yield";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

bool failed(const std::string& path, const QString& why, std::string& error) {
    error = path + ": cannot write: " + why.toStdString();
    return false;
}

}  // namespace

bool write_yield_png(const std::vector<qv20::yield::YieldMap>& maps, const std::string& path,
                     std::string& error) {
    const auto application = application_if_none();
    const QImage image = YieldPicture(maps).image();
    QSaveFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::WriteOnly)) {
        return failed(path, file.errorString(), error);
    }
    if (!image.save(&file, "PNG")) {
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

}  // namespace qv20gui
