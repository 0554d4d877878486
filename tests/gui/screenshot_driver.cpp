// A Qt generic plugin that takes the review screenshots from inside the real program: the
// launcher, then one calibration window after a real attach against the virtual board: the
// DDR window during its calibration (progress bar and Stop; "ddr768" on a laptop's screen,
// taken whole), the SDH/SPI window once its calibration has passed and shows its map picture;
// "station": the SDH/SPI window's station view after an SPI run on all boards; "station8" and
// "ddrstation8": the SDH/SPI and the DDR window filling a laptop's screen after a run on eight
// boards, taken whole; "workfolder": the DDR window's work folder after a conversion. Loaded by
// tools/screenshots.sh through
// QT_QPA_GENERIC_PLUGINS=qv20shots:<ddr|ddr768|sd|station|station8|ddrstation8|workfolder>:<dir>.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

template <class T>
T* child(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

QWidget* visible_window_with(const char* object_name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->findChild<QWidget*>(object_name) != nullptr) {
            return widget;
        }
    }
    return nullptr;
}

// The window alone, or with `whole_screen` the screen it is on.
void shoot(QWidget* window, const QString& file, bool whole_screen = false) {
    const QPixmap shot = window->screen()->grabWindow(whole_screen ? 0 : window->winId());
    const bool saved = shot.save(file, "PNG");
    std::fprintf(stderr, "screenshot %s: %s\n", qPrintable(file), saved ? "saved" : "FAILED");
}

// Waits, without blocking the event loop, until `done` holds or 30 s have passed.
void when(std::function<bool()> done, std::function<void()> then) {
    auto* clock = new QElapsedTimer;
    clock->start();
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [=] {
        if (!done() && clock->elapsed() < 30000) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        delete clock;
        then();
    });
    timer->start(100);
}

bool pane_says(QWidget* window, const char* text) {
    return child<QTextBrowser>(window, "textBrowser")->toPlainText().contains(text);
}

// Calibrates, and shoots once the pane shows `moment`.
void calibrate_and_shoot(QWidget* window, const QString& file, const char* moment,
                         std::function<void()> calibrate, bool whole_screen) {
    calibrate();
    when([=] { return pane_says(window, moment); },
         [=] {
             QTimer::singleShot(300, [=] {
                 shoot(window, file, whole_screen);
                 // A run still going: the close asks, and Yes stops it.
                 QTimer::singleShot(200, [] {
                     auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                     if (box != nullptr) {
                         box->button(QMessageBox::Yes)->click();
                     }
                 });
                 window->close();
             });
         });
}

// Attaches, calibrates, and shoots once the pane shows `moment`.
void run_and_shoot(QWidget* window, const QString& file, const char* moment,
                   std::function<void()> calibrate, bool whole_screen = false) {
    child<QPushButton>(window, "pushButton_a")->click();
    // The attach's button comes back once its job, the wait for the firmware included, ended.
    when(
        [=] {
            return pane_says(window, "Successfully attached") &&
                   child<QPushButton>(window, "pushButton_a")->isEnabled();
        },
        [=] { calibrate_and_shoot(window, file, moment, calibrate, whole_screen); });
}

// On a laptop's screen the whole screen is taken, so that it shows the window on it.
void ddr_window(const QString& dir, bool laptop) {
    QWidget* window = visible_window_with("lineEdit_length");
    child<QLineEdit>(window, "lineEdit_c")->setText("ddr_init.txt");
    child<QLineEdit>(window, "lineEdit_w")->setText("ddr_image.bin");
    child<QLineEdit>(window, "lineEdit_length")->setText("0x100000");
    child<QRadioButton>(window, "radioButton_s2")->click();
    run_and_shoot(
        window, dir + (laptop ? "/ddr-window-1366x768.png" : "/ddr-window.png"), " 50%|",
        [=] { child<QPushButton>(window, "pushButton_w")->click(); }, laptop);
}

// Boards already running their firmware: "All boards", an SPI calibration.
void station_window(const QString& dir) {
    QWidget* window = visible_window_with("lineEdit_dsl");
    auto* boards = child<QComboBox>(window, "comboBox_board");
    const int all = boards->findText("All boards");
    boards->setCurrentIndex(all);
    // As a user's pick, so that it stays the choice.
    emit boards->activated(all);
    child<QRadioButton>(window, "radioButton_spi")->click();
    calibrate_and_shoot(
        window, dir + "/station-window.png", "device(s)",
        [=] { child<QPushButton>(window, "pushButton_w")->click(); }, false);
}

// "All boards" as a user's pick, so that it stays the choice.
void choose_all_boards(QWidget* window) {
    auto* boards = child<QComboBox>(window, "comboBox_board");
    const int all = boards->findText("All boards");
    boards->setCurrentIndex(all);
    emit boards->activated(all);
}

// Eight boards already running their firmware, the window filling a laptop's screen as a
// station's operator has it: the run on all boards, shot whole once every board has ended.
void eight_boards(const QString& file, QWidget* window, const std::function<void()>& fill) {
    window->setGeometry(window->screen()->availableGeometry());
    choose_all_boards(window);
    fill();
    child<QPushButton>(window, "pushButton_w")->click();
    when(
        [=] {
            return child<QLabel>(window, "label_station_summary")->text().startsWith("8 boards") &&
                   child<QPushButton>(window, "pushButton_w")->isEnabled();
        },
        [=] {
            QTimer::singleShot(300, [=] {
                shoot(window, file, true);
                window->close();
            });
        });
}

void sd_window(const QString& dir) {
    QWidget* window = visible_window_with("lineEdit_dsl");
    child<QLineEdit>(window, "lineEdit_a")->setText("enc_qv20_sdh_init.bin");
    child<QRadioButton>(window, "radioButton_sd")->click();
    child<QRadioButton>(window, "radioButton_8bit")->click();
    child<QLineEdit>(window, "lineEdit_dsl")->setText("0x1f");
    child<QLineEdit>(window, "lineEdit_dsh")->setText("0x2a");
    run_and_shoot(window, dir + "/sd-window.png", "Successfully programmed",
                  [=] { child<QPushButton>(window, "pushButton_w")->click(); });
}

// The work folder in the menu bar, and the pane naming the ddr.bin a conversion wrote there.
void work_folder_window(const QString& dir) {
    QWidget* window = visible_window_with("lineEdit_length");
    child<QLineEdit>(window, "lineEdit_c")->setText("ddr_init.txt");
    calibrate_and_shoot(
        window, dir + "/work-folder.png", "ddr.bin written to",
        [=] { child<QPushButton>(window, "pushButton_c")->click(); }, false);
}

void start(const QString& mode, const QString& dir) {
    QWidget* launcher = visible_window_with("btn_DDR");
    if (launcher == nullptr) {
        std::fprintf(stderr, "screenshots: no launcher\n");
        QApplication::exit(1);
        return;
    }
    if (mode == "ddr") {
        shoot(launcher, dir + "/launcher.png");
    }
    const bool sd = mode == "sd" || mode == "station" || mode == "station8";
    child<QPushButton>(launcher, sd ? "btn_SD" : "btn_DDR")->click();
    // Let the window manager place and expose the new window before it is driven.
    QTimer::singleShot(500, [=] {
        if (mode == "station8") {
            QWidget* window = visible_window_with("lineEdit_dsl");
            eight_boards(dir + "/station-8-boards-1366x768.png", window,
                         [=] { child<QRadioButton>(window, "radioButton_spi")->click(); });
        } else if (mode == "ddrstation8") {
            QWidget* window = visible_window_with("lineEdit_length");
            eight_boards(dir + "/ddr-station-8-boards-1366x768.png", window, [=] {
                child<QLineEdit>(window, "lineEdit_w")->setText("ddr_image.bin");
                child<QLineEdit>(window, "lineEdit_length")->setText("0x100000");
            });
        } else if (mode == "station") {
            station_window(dir);
        } else if (sd) {
            sd_window(dir);
        } else if (mode == "workfolder") {
            work_folder_window(dir);
        } else {
            ddr_window(dir, mode == "ddr768");
        }
    });
}

class ScreenshotDriver : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "screenshot_driver.json")
  public:
    QObject* create(const QString& key, const QString& argument) override {
        if (key != "qv20shots") {
            return nullptr;
        }
        const QString mode = argument.section(':', 0, 0);
        const QString dir = argument.section(':', 1);
        auto* anchor = new QObject;
        QTimer::singleShot(1000, anchor, [=] { start(mode, dir); });
        return anchor;
    }
};

}  // namespace

#include "screenshot_driver.moc"
