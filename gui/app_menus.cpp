/*
 * Adds the closing entries of a window's menus, Quit in the given file menu and a new Help menu,
 * whose About box shows rich text filled from the engine's constants and the Qt version.
 */
#include "gui/app_menus.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "engine/constants.h"

namespace qv20gui {

QString about_text() {
    // One arg call fills all three markers, so a percent sign and digit inside a value is not
    // taken for a marker. qVersion() names the Qt loaded at run time.
    return QStringLiteral(
               "<p><b>QV20 Calibration Tool %1</b></p><p>%2</p>"
               "<p>Calibrates the DDR, SD host and SPI flash interfaces of a "
               "QV20 board over USB.</p>"
               "<p>Made with these libraries, under their own licences:</p><ul>"
               "<li>Qt %3, GNU LGPL version 3</li>"
               "<li>libusb-1.0, GNU LGPL version 2.1 or later</li>"
               "<li>JSON for Modern C++ (nlohmann-json), MIT licence</li></ul>")
        .arg(QString::fromLatin1(qv20::VERSION), QString::fromLatin1(qv20::OWNERSHIP),
             QString::fromLatin1(qVersion()));
}

void add_quit_and_help(QMainWindow& window, QMenu& file) {
    file.addSeparator();
    // close() sends a close event, and a window that refuses it stays open.
    QAction* quit = file.addAction(QStringLiteral("&Quit"), &window, &QWidget::close);
    quit->setObjectName(QStringLiteral("action_quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setToolTip(QStringLiteral("Close the window; during a run it asks first"));
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menu_help"));
    // The window is also the connection's context, so the lambda goes when it does and the
    // captured reference cannot dangle.
    QAction* about =
        help->addAction(QStringLiteral("&About QV20 Calibration Tool"), &window, [&window] {
            QMessageBox::about(&window, QStringLiteral("About QV20 Calibration Tool"),
                               about_text());
        });
    about->setObjectName(QStringLiteral("action_about"));
    QAction* qt = help->addAction(QStringLiteral("About &Qt"), &window,
                                  [&window] { QMessageBox::aboutQt(&window); });
    qt->setObjectName(QStringLiteral("action_about_qt"));
}

}  // namespace qv20gui
