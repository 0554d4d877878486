#include "gui/launcher.h"

namespace launcher {

Ui::Ui(QWidget* parent) : QMainWindow(parent) {
    ui.setupUi(this);
    setWindowTitle(QStringLiteral("QV20 Calibration Tool"));
    connect(ui.btn_DDR, &QPushButton::clicked, this, &Ui::init_DDR);
    connect(ui.btn_SD, &QPushButton::clicked, this, &Ui::init_SD);
}

// The new window is shown before the launcher closes, so the application never runs out of
// visible windows in between and goes on running.
void Ui::init_DDR() {
    DDR_Window = std::make_unique<DDR_Main::Ui>();
    DDR_Window->show();
    close();
}

void Ui::init_SD() {
    SD_Window = std::make_unique<SD_Main::Ui>();
    SD_Window->show();
    close();
}

}  // namespace launcher
