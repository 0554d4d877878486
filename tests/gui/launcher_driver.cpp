// A Qt generic plugin that drives the real qv20-calibration-tool from inside, the way a user
// would: once the event loop runs it presses a launcher button (or closes the launcher), then
// reports the visible windows on standard output and closes them. Loaded only by the tests,
// through QT_QPA_GENERIC_PLUGINS=qv20driver:<ddr|sd|close|report|text>; "report" reports and
// closes whatever window the program opened by itself, "text" the launcher's text and window
// heights in the screen's pixels.

#include <QApplication>
#include <QGenericPlugin>
#include <QIcon>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

void say(const QString& line) {
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

QMainWindow* visible_launcher() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->findChild<QPushButton*>("btn_DDR") != nullptr) {
            return qobject_cast<QMainWindow*>(widget);
        }
    }
    return nullptr;
}

void report_and_close() {
    int main_windows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        main_windows += qobject_cast<QMainWindow*>(widget) != nullptr;
        if (widget->isVisible()) {
            say("visible: " + widget->windowTitle());
        }
    }
    say(QString("main windows: %1").arg(main_windows));
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    say(QString("icon: %1")
            .arg(sizes.isEmpty()
                     ? QString("none")
                     : QString("%1x%2").arg(sizes.first().width()).arg(sizes.first().height())));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            widget->close();
        }
    }
}

// The height of a line of the launcher's text in the screen's own pixels.
void report_text_and_close() {
    QMainWindow* launcher = visible_launcher();
    const qreal ratio = launcher->devicePixelRatioF();
    say(QString("text height: %1").arg(qRound(launcher->fontMetrics().height() * ratio)));
    say(QString("window height: %1").arg(qRound(launcher->height() * ratio)));
    launcher->close();
}

void drive(const QString& action) {
    if (action == "report") {
        report_and_close();
        return;
    }
    if (action == "text") {
        report_text_and_close();
        return;
    }
    QMainWindow* launcher = visible_launcher();
    if (launcher == nullptr) {
        say("no launcher");
        QApplication::exit(99);
        return;
    }
    if (action == "close") {
        launcher->close();
        return;
    }
    launcher->findChild<QPushButton*>(action == "sd" ? "btn_SD" : "btn_DDR")->click();
    QTimer::singleShot(0, report_and_close);
}

class LauncherDriver : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "launcher_driver.json")
  public:
    QObject* create(const QString& key, const QString& argument) override {
        if (key != "qv20driver") {
            return nullptr;
        }
        auto* anchor = new QObject;
        QTimer::singleShot(0, anchor, [argument] { drive(argument); });
        return anchor;
    }
};

}  // namespace

#include "launcher_driver.moc"
