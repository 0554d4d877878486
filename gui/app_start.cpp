#include "gui/app_start.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <cstdio>
#include <memory>
#include <string>

#include "base/exit_request.h"
#include "gui/DDR_Main.h"
#include "gui/SD_Main.h"
#include "gui/launcher.h"
#include "gui/settings.h"
#include "gui/start_help.h"
#include "gui/start_options.h"
#include "ui_DDR_UI.h"
#include "ui_SD_UI.h"
#include "ui_firstchoice.h"

namespace qv20gui {
namespace {

template <class Layout>
std::unique_ptr<QMainWindow> bare_preview() {
    auto window = std::make_unique<QMainWindow>();
    // The layout object may go at the end of this function: setupUi makes the widgets children of
    // the window, which then owns them.
    Layout layout;
    layout.setupUi(window.get());
    return window;
}

std::unique_ptr<QMainWindow> preview_window(const std::string& layout) {
    if (layout == "ddr") {
        return bare_preview<DDR_UI::Ui_MainWindow>();
    }
    if (layout == "sd") {
        return bare_preview<SD_UI::Ui_MainWindow>();
    }
    // Any name but "ddr" and "sd" ends here, the empty one included.
    return bare_preview<Ui_FirstWindow>();
}

std::unique_ptr<QMainWindow> first_window(const StartOptions& options) {
    switch (options.start) {
        case Start::Normal:
            return std::make_unique<launcher::Ui>();
        case Start::DdrWindow:
            return std::make_unique<DDR_Main::Ui>();
        case Start::SdWindow:
            return std::make_unique<SD_Main::Ui>();
        // Help and Version are answered before run is called; naming them in place of a default
        // lets the compiler warn about a Start value left out.
        case Start::Preview:
        case Start::Help:
        case Start::Version:
            break;
    }
    return preview_window(options.preview);
}

// Qt scales the windows (the launcher's fixed size too) and their text together by the
// screen's factor: a factor given in QT_SCREEN_SCALE_FACTORS doubles the text with the window,
// where without this it would double the window alone. Windows: the manifest makes the process
// aware of each monitor's DPI, and the monitor's own factor counts, 150 % as 1.5.
void scale_by_monitor() {
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
#ifdef _WIN32
    QApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
}

int run(int argc, char** argv, const StartOptions& options) {
    register_resources();
    if (options.start != Start::Preview) {
        set_taskbar_identity();
    }
    scale_by_monitor();
    QApplication app(argc, argv);
    // The bare layouts show the layout alone; every real window is the application's.
    if (options.start != Start::Preview) {
        app.setWindowIcon(QIcon(QStringLiteral(":/icons/app.ico")));
        name_application();
    }
    auto window = first_window(options);
    window->show();
    return app.exec();
}

}  // namespace

int start_application(int argc, char** argv) {
    const StartOptions options = parse_start_options(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s\n%s", options.error.c_str(), START_USAGE);
        return qv20::STATUS_USAGE;
    }
    if (options.start == Start::Help || options.start == Start::Version) {
        const std::string text = options.start == Start::Help ? start_help() : start_version();
        std::fputs(text.c_str(), stdout);
        return qv20::STATUS_OK;
    }
    return run(argc, argv, options);
}

}  // namespace qv20gui
