#pragma once

// The launcher: lets the user pick the DDR or the SDH/SPI calibration window, opens it and
// goes away. It keeps the window it opened alive until the end of the process.

#include <QMainWindow>
#include <memory>

#include "gui/DDR_Main.h"
#include "gui/SD_Main.h"
#include "ui_firstchoice.h"

namespace launcher {

class Ui : public QMainWindow {
    Q_OBJECT
  public:
    explicit Ui(QWidget* parent = nullptr);

    Ui_FirstWindow ui;
    std::unique_ptr<DDR_Main::Ui> DDR_Window;
    std::unique_ptr<SD_Main::Ui> SD_Window;

  public slots:
    void init_DDR();
    void init_SD();
};

}  // namespace launcher
