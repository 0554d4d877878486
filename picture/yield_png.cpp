#include "picture/yield_png.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "picture/yield_picture.h"
#include "yield/picture_layout.h"
#include "yield/run_settings.h"

namespace qv20gui {
namespace {

constexpr int PNG_QUALITY = 80;
// A platform that needs no display. Windows has no offscreen platform (it needs FreeType); its
// minimal one draws text with the system's own fonts once they are asked for.
#ifdef _WIN32
constexpr const char* DRAWING_PLATFORM = "minimal:enable_fonts";
#else
constexpr const char* DRAWING_PLATFORM = "offscreen";
#endif

std::string picture_path;

// Qt's notices (a missing XDG_RUNTIME_DIR, the offscreen platform's remarks) are not the
// program's to print. Qt aborts the program when the platform it was told to use cannot start
// (QT_QPA_PLATFORM=xcb without a display); the text is out by then, so the program ends with
// status 1 and the cause.
void on_qt_message(QtMsgType type, const QMessageLogContext&, const QString&) {
    if (type != QtFatalMsg) {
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

class QuietQt {
  public:
    QuietQt() : previous_(qInstallMessageHandler(on_qt_message)) {}
    ~QuietQt() { qInstallMessageHandler(previous_); }
    QuietQt(const QuietQt&) = delete;
    QuietQt& operator=(const QuietQt&) = delete;

  private:
    QtMessageHandler previous_;
};

// Text needs Qt's fonts, and they come with an application: a program that only draws gets
// one for the time of the drawing.
std::unique_ptr<QGuiApplication> application_if_none() {
    if (QCoreApplication::instance() != nullptr) {
        return nullptr;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", DRAWING_PLATFORM);
    }
    static int argc = 1;
    static char name[] = "wendrel-yield";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

bool failed(const std::string& path, const std::string& why, std::string& error) {
    error = path + ": cannot write: " + why;
    return false;
}

std::string size_text(QSize size) {
    return std::to_string(size.width()) + " x " + std::to_string(size.height()) + " pixels";
}

bool save_picture(const YieldPicture& picture, const std::string& path, std::string& error) {
    const QImage image = picture.image();
    if (image.isNull()) {
        return failed(path, "no memory for a picture of " + size_text(picture.size()), error);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Flat fills compress well at zlib's fastest level (quality 80), at a fraction of the time.
    if (!image.save(&buffer, "PNG", PNG_QUALITY)) {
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

bool fits(const YieldPicture& picture) {
    return qv20::yield::picture_fits({picture.size().width(), picture.size().height()});
}

std::string too_large(const YieldPicture& picture) {
    return "a picture of " + size_text(picture.size()) + " is more than one can hold (" +
           std::to_string(qv20::yield::PICTURE_SIDE_MAX) + " a side, " +
           std::to_string(qv20::yield::PICTURE_PIXELS_MAX) + " in all)";
}

struct Page {
    std::size_t first;
    std::size_t count;
    YieldPicture picture;
};

YieldPicture picture_of(const std::vector<qv20::yield::YieldMap>& maps, std::size_t first,
                        std::size_t count) {
    return YieldPicture(std::vector<qv20::yield::YieldMap>(
        maps.begin() + static_cast<std::ptrdiff_t>(first),
        maps.begin() + static_cast<std::ptrdiff_t>(first + count)));
}

// The maps in pages, in their order, each of the most maps after the last page that fit one
// picture (found by halving: a page of more maps is never smaller). A map that does not fit
// alone ends the list with its page, which does not fit.
std::vector<Page> pages_of(const std::vector<qv20::yield::YieldMap>& maps) {
    std::vector<Page> pages;
    for (std::size_t first = 0; first < maps.size();) {
        YieldPicture best = picture_of(maps, first, 1);
        if (!fits(best)) {
            pages.push_back({first, 1, std::move(best)});
            return pages;
        }
        std::size_t fitting = 1;
        std::size_t too_many = maps.size() - first + 1;
        while (too_many - fitting > 1) {
            const std::size_t count = fitting + (too_many - fitting) / 2;
            YieldPicture candidate = picture_of(maps, first, count);
            if (fits(candidate)) {
                fitting = count;
                best = std::move(candidate);
            } else {
                too_many = count;
            }
        }
        pages.push_back({first, fitting, std::move(best)});
        first += fitting;
    }
    return pages;
}

}  // namespace

bool write_yield_png(const std::vector<qv20::yield::YieldMap>& maps, const std::string& path,
                     std::string& error, std::vector<std::string>* files) {
    picture_path = path;
    const QuietQt quiet;
    const auto application = application_if_none();
    const YieldPicture whole(maps);
    if (fits(whole) || maps.size() < 2) {
        if (!fits(whole)) {
            return failed(path, too_large(whole), error);
        }
        if (files != nullptr) {
            files->push_back(path);
        }
        return save_picture(whole, path, error);
    }
    // Pages of as many maps as fit, each checked before any is written.
    const std::vector<Page> pages = pages_of(maps);
    if (pages.empty() || !fits(pages.back().picture)) {
        const std::size_t m = pages.empty() ? 0 : pages.back().first;
        return failed(
            qv20::yield::numbered_files(path, std::max<std::size_t>(pages.size(), 1)).back(),
            too_large(YieldPicture({maps[m]})), error);
    }
    const auto names = qv20::yield::numbered_files(path, pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (files != nullptr) {
            const Page& page = pages[p];
            std::string what = qv20::yield::settings_text(maps[page.first].settings);
            if (page.count > 1) {
                what += " to " +
                        qv20::yield::settings_text(maps[page.first + page.count - 1].settings) +
                        " (" + std::to_string(page.count) + " maps)";
            }
            files->push_back(names[p] + ": " + what);
        }
        if (!save_picture(pages[p].picture, names[p], error)) {
            return false;
        }
    }
    return true;
}

}  // namespace qv20gui
