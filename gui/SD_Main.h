#pragma once

// The SDH/SPI calibration window: attaches an init blob of the user's choice and runs SDH or
// SPI calibrations, with all engine text in its pane.

#include "gui/calibration_window.h"
#include "gui/map_view.h"
#include "ui_SD_UI.h"

class QDockWidget;

namespace SD_Main {

class Ui : public qv20gui::CalibrationWindow {
    Q_OBJECT
  public:
    explicit Ui(qv20gui::WindowOperations operations = qv20gui::engine_operations(),
                QWidget* parent = nullptr);
    ~Ui() override;

    SD_UI::Ui_MainWindow ui;

  public slots:
    void iniBrowseA();
    void changeRadio();
    void doAttach();
    void doWrite();
    void saveMapPng();
    void openResultsLog();

  public:
    // Writes the map picture to `path` as PNG, a result map under a title that names its run,
    // settings and board; false with `error` set when it could not.
    bool saveMapTo(const QString& path, QString& error) const;
    // Shows the yield map of the results log at `path` in the map's place; what was skipped,
    // or why nothing could be shown, goes to the pane. False when it had no map to show.
    bool showResultsLog(const QString& path);

    QDockWidget* mapDock = nullptr;
    qv20gui::MapView* mapView = nullptr;
    QAction* saveMap = nullptr;
    QAction* openLog = nullptr;
    // View > Map: shows and hides the map dock; off while there is no map.
    QAction* viewMap = nullptr;
    // "SDH calibration 200 0x1 0x2, 8-bit bus, board 1-1"; empty for a yield map.
    QString mapTitle() const { return mapView->showsYield() ? QString() : mapTitle_; }

  protected:
    void onJobStart() override;
    void onTileMap(const qv20gui::BoardEnd& end) override;

  private:
    void buildMapDock();
    void showMap(const qv20gui::BoardEnd& end);
    // Shows the dock, the window as much wider as the picture needs.
    void showMapDock(const QString& title);
    // The window gives the dock the width its picture wants, or takes back what it gave.
    void fitDock();
    void updateMapActions();

    // The result map's run and board, the saved picture's title.
    QString mapTitle_;
    // The name the saved picture is offered under ("map-sdh-1-2-20270103-084710.png").
    QString mapFileName_;
    // The width the window was widened by for the dock; 0 while it is hidden.
    int dockWidth_ = 0;
};

// The speeds the window runs its calibrations at, as the engine reads them: decimal text.
inline constexpr const char* SDH_SPEED = "200";
inline constexpr const char* SPI_SPEED = "100";

}  // namespace SD_Main
