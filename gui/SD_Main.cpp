#include "gui/SD_Main.h"

#include <QDateTime>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>

#include "engine/arguments.h"
#include "engine/constants.h"
#include "gui/browse.h"
#include "gui/field_memory.h"
#include "gui/results_log.h"
#include "gui/row_layout.h"
#include "gui/save_file.h"
#include "gui/station_relay.h"
#include "gui/work_folder.h"

namespace SD_Main {
namespace {

const qv20gui::JobName ATTACH{QStringLiteral("Attach"), QStringLiteral("An attach"),
                              QStringLiteral("Successfully attached %1 device(s)")};
const qv20gui::JobName SDH{QStringLiteral("SDH calibration"), QStringLiteral("A calibration"),
                           QStringLiteral("Successfully programmed %1 device(s)"), true, true};
const qv20gui::JobName SPI{QStringLiteral("SPI calibration"), QStringLiteral("A calibration"),
                           QStringLiteral("Successfully programmed %1 device(s)"), true, true};
const QString RESULT_MAP = QStringLiteral("Result map");
// The dock's frame and margins beside the picture.
constexpr int DOCK_FRAME = 24;
// Narrower than this the dock would show too little of its picture to be of use.
constexpr int DOCK_LEAST_WIDTH = 160;
// The dock's title bar, and the window's frame title, in lines of text.
constexpr int DOCK_TITLE_LINES = 3;
// An SDH map's clocks side by side where the screen is too low for two.
constexpr int SDH_WIDE_ROW = 4;

bool is_setting(const QLineEdit* field) {
    return qv20::is_sdh_setting(field->text().toStdString());
}

// The picture under a band with its title, also kept as the PNG's Title text.
QImage titled(const QImage& picture, const QString& title) {
    QFont font;
    font.setBold(true);
    const QFontMetrics metrics(font);
    constexpr int margin = 8;
    const int band = metrics.height() + 2 * margin;
    QImage image(std::max(picture.width(), metrics.horizontalAdvance(title) + 2 * margin),
                 picture.height() + band, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(margin, 0, image.width() - 2 * margin, band),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.drawImage(0, band, picture);
    painter.end();
    image.setText(QStringLiteral("Title"), title);
    return image;
}

}  // namespace

Ui::Ui(qv20gui::WindowOperations operations, QWidget* parent)
    : CalibrationWindow(std::move(operations), parent) {
    ui.setupUi(this);
    setWindowTitle(QStringLiteral("QV20 Calibration Tool SDH/SPI Mode"));
    bar_num = 0;
    replaceStreams(ui.textBrowser);
    connect(ui.pushButton_browse_a, &QPushButton::clicked, this, &Ui::iniBrowseA);
    connect(ui.pushButton_a, &QPushButton::clicked, this, &Ui::doAttach);
    connect(ui.pushButton_w, &QPushButton::clicked, this, &Ui::doWrite);
    connect(ui.radioButton_sd, &QRadioButton::clicked, this, &Ui::changeRadio);
    connect(ui.radioButton_spi, &QRadioButton::clicked, this, &Ui::changeRadio);
    // Enter in a field presses its section's button.
    connect(ui.lineEdit_a, &QLineEdit::returnPressed, ui.pushButton_a, &QPushButton::click);
    connect(ui.lineEdit_dsl, &QLineEdit::returnPressed, ui.pushButton_w, &QPushButton::click);
    connect(ui.lineEdit_dsh, &QLineEdit::returnPressed, ui.pushButton_w, &QPushButton::click);
    setStartButtons({ui.pushButton_a, ui.pushButton_w});
    for (QBoxLayout* row : {static_cast<QBoxLayout*>(ui.horizontalLayout_3),
                            static_cast<QBoxLayout*>(ui.horizontalLayout_5),
                            static_cast<QBoxLayout*>(ui.horizontalLayout_4)}) {
        qv20gui::keep_row_together(*row);
    }
    buildMapDock();
    qv20gui::remember_fields(QStringLiteral("sd"),
                             {ui.lineEdit_a, ui.lineEdit_dsl, ui.lineEdit_dsh, ui.radioButton_sd,
                              ui.radioButton_spi, ui.radioButton_4bit, ui.radioButton_8bit});
    if (ui.radioButton_sd->isChecked() || ui.radioButton_spi->isChecked()) {
        changeRadio();
    }
}

// The dock hides as the window's widgets go, when this window is no longer whole.
Ui::~Ui() {
    disconnect(mapDock, nullptr, this, nullptr);
}

// The map picture sits beside the pane, in a dock of its own, shown once a run has passed.
void Ui::buildMapDock() {
    mapDock = new QDockWidget(RESULT_MAP, this);
    mapDock->setObjectName(QStringLiteral("dockWidget_map"));
    mapDock->setFeatures(QDockWidget::DockWidgetClosable);
    // Where the screen has no room for the whole picture beside the controls, it scrolls.
    auto* scroll = new QScrollArea(mapDock);
    scroll->setObjectName(QStringLiteral("scrollArea_map"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    mapView = new qv20gui::MapView(scroll);
    mapView->setObjectName(QStringLiteral("mapView"));
    scroll->setWidget(mapView);
    mapDock->setWidget(scroll);
    addDockWidget(Qt::RightDockWidgetArea, mapDock);
    mapDock->hide();
    saveMap = fileMenu()->addAction(QStringLiteral("Save map as &PNG..."), this, &Ui::saveMapPng);
    saveMap->setObjectName(QStringLiteral("action_save_map"));
    saveMap->setEnabled(false);
    // Opening goes first in the menu, before the saves.
    openLog = new QAction(QStringLiteral("&Open results log..."), this);
    openLog->setObjectName(QStringLiteral("action_open_results_log"));
    connect(openLog, &QAction::triggered, this, &Ui::openResultsLog);
    fileMenu()->insertAction(fileMenu()->actions().value(0), openLog);
    connect(station(), &qv20gui::StationRelay::boardEnded, this, &Ui::showMap);
    viewMap = mapDock->toggleViewAction();
    viewMap->setText(QStringLiteral("&Map"));
    viewMap->setObjectName(QStringLiteral("action_view_map"));
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("menu_view"));
    view->addAction(viewMap);
    // Closed with its x or from the View menu, the dock gives its width back.
    connect(mapDock, &QDockWidget::visibilityChanged, this, [this] {
        fitDock();
        updateMapActions();
    });
    updateMapActions();
}

void Ui::updateMapActions() {
    const bool shown = !mapView->isEmpty() && !mapDock->isHidden();
    saveMap->setEnabled(shown);
    viewMap->setEnabled(!mapView->isEmpty());
}

void Ui::fitDock() {
    mapView->setMinimumSize(mapView->sizeHint());
    // The dock's width and the separator beside it.
    const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    const int bare = width() - (dockWidth_ > 0 ? dockWidth_ + separator : 0);
    const int room = screen()->availableGeometry().width() - bare - separator;
    const int wanted =
        mapDock->isHidden()
            ? 0
            : std::max(std::min(mapView->sizeHint().width() + DOCK_FRAME, room), DOCK_LEAST_WIDTH);
    if (wanted == dockWidth_) {
        return;
    }
    dockWidth_ = wanted;
    resize(bare + (wanted > 0 ? wanted + separator : 0), height());
    if (wanted > 0) {
        resizeDocks({mapDock}, {wanted}, Qt::Horizontal);
    }
}

// The map of a passed SDH or SPI run, as the board sent it.
void Ui::showMap(const qv20gui::BoardEnd& end) {
    const bool sdh = end.operation == QLatin1String("SDH");
    if (!busy() || end.outcome != qv20::BoardOutcome::pass || !end.verdict ||
        (!sdh && end.operation != QLatin1String("SPI"))) {
        return;
    }
    // With all boards the dock shows the map of a tile that is clicked.
    if (servesAllBoards()) {
        return;
    }
    onTileMap(end);
}

void Ui::onTileMap(const qv20gui::BoardEnd& end) {
    const bool sdh = end.operation == QLatin1String("SDH");
    qv20gui::ResultMap map(sdh ? qv20::DEV_SDH : qv20::DEV_SPI, end.map);
    // A screen without the height for four rows of clocks (1366 x 768) gets two rows of four.
    const int room = screen()->availableGeometry().height() - menuBar()->sizeHint().height() -
                     statusBar()->sizeHint().height() - DOCK_TITLE_LINES * fontMetrics().height() -
                     DOCK_FRAME;
    if (sdh && map.picture().size().height() > room) {
        map = qv20gui::ResultMap(qv20::DEV_SDH, end.map, SDH_WIDE_ROW);
    }
    mapView->setMap(map);
    mapTitle_ = jobTitle() + QStringLiteral(", board ") + end.board;
    mapFileName_ = qv20gui::dated_name(
        QStringLiteral("map ") + end.operation + QLatin1Char(' ') + end.board,
        QDateTime::currentDateTimeUtc().toString(Qt::ISODate), QStringLiteral(".png"));
    showMapDock(RESULT_MAP + QStringLiteral(": ") + end.board);
}

void Ui::showMapDock(const QString& title) {
    mapDock->setWindowTitle(title);
    mapDock->show();
    // A yield map wider than the map shown before widens the window again.
    fitDock();
    updateMapActions();
}

bool Ui::showResultsLog(const QString& path) {
    const qv20gui::ResultsLog log = qv20gui::read_results_log(path);
    for (const QString& complaint : log.complaints) {
        printCheck(complaint.toUtf8().constData());
    }
    if (!log.usable()) {
        printCheck((path + QStringLiteral(": no passed SDH or SPI run to summarise"))
                       .toUtf8()
                       .constData());
        return false;
    }
    mapView->setYield(qv20gui::YieldPicture(log.maps));
    showMapDock(QStringLiteral("Yield map: ") + QFileInfo(path).fileName());
    return true;
}

void Ui::openResultsLog() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open results log"), QString(),
                                     QStringLiteral("results log(*.jsonl *.json *.log)"));
    if (!path.isEmpty()) {
        showResultsLog(path);
    }
}

// A map belongs to the run that drew it.
void Ui::onJobStart() {
    mapView->setMap(qv20gui::ResultMap());
    mapDock->setWindowTitle(RESULT_MAP);
    // An empty dock is no use: it goes until the run has a map.
    mapDock->hide();
    fitDock();
    updateMapActions();
}

bool Ui::saveMapTo(const QString& path, QString& error) const {
    const QImage image =
        mapView->showsYield() ? mapView->image() : titled(mapView->image(), mapTitle_);
    return qv20gui::save_file(
        path, [&image](QIODevice& file) { return image.save(&file, "PNG"); }, error);
}

void Ui::saveMapPng() {
    const QString path = qv20gui::ask_save_name(
        this, QStringLiteral("Save map as PNG"),
        mapView->showsYield() ? QStringLiteral("yield-map.png") : mapFileName_,
        QStringLiteral("png(*.png)"));
    QString error;
    if (!path.isEmpty() && !saveMapTo(path, error)) {
        QMessageBox::warning(this, windowTitle(), error);
    }
}

void Ui::iniBrowseA() {
    qv20gui::browse_into(ui.lineEdit_a, QStringLiteral("Choose the init blob"), "bin(*.bin)");
}

void Ui::changeRadio() {
    const bool sd = ui.radioButton_sd->isChecked();
    ui.radioButton_4bit->setEnabled(sd);
    ui.radioButton_8bit->setEnabled(sd);
    ui.lineEdit_dsl->setEnabled(sd);
    ui.lineEdit_dsh->setEnabled(sd);
}

void Ui::doAttach() {
    const QString name = ui.lineEdit_a->text();
    if (name.isEmpty()) {
        printCheck("bin File missing!");
        return;
    }
    startJob(ATTACH, {{name}, {}}, qv20gui::attach_in_work_folder(ops.attach), name.toStdString(),
             qv20::OPT_NONE);
}

// The bus width is taken as it is checked, even when disabled by an SPI choice; the SPI run
// does not send it. The PJ settings are checked here, with the engine's own reading, so that a
// bad one is named before any board is opened.
void Ui::doWrite() {
    const int option = ui.radioButton_8bit->isChecked() ? qv20::OPT_SDH_8BIT : qv20::OPT_NONE;
    if (!ui.radioButton_spi->isChecked() && ui.radioButton_sd->isChecked()) {
        if (!is_setting(ui.lineEdit_dsl)) {
            printCheck("PJ_DSL is not a hexadecimal number!");
            return;
        }
        if (!is_setting(ui.lineEdit_dsh)) {
            printCheck("PJ_DSH is not a hexadecimal number!");
            return;
        }
        const QString dsl = ui.lineEdit_dsl->text();
        const QString dsh = ui.lineEdit_dsh->text();
        const bool eight = option == qv20::OPT_SDH_8BIT;
        // With no width checked the run is a 4-bit one; the status line says which.
        if (startJob(SDH,
                     {{QString::fromLatin1(SDH_SPEED), dsl, dsh},
                      eight ? QStringList{QStringLiteral("8BIT")} : QStringList{}},
                     ops.sdh_test, qv20::DEV_SDH, std::string(SDH_SPEED), dsl.toStdString(),
                     dsh.toStdString(), option)) {
            setJobDetail(eight ? QStringLiteral("8-bit bus") : QStringLiteral("4-bit bus"));
        }
        return;
    }
    startJob(SPI,
             {{QString::fromLatin1(SPI_SPEED)},
              option == qv20::OPT_SDH_8BIT ? QStringList{QStringLiteral("8BIT")} : QStringList{}},
             ops.spi_test, qv20::DEV_SPI, std::string(SPI_SPEED), option);
}

}  // namespace SD_Main
