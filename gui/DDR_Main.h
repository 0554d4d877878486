#pragma once

// The DDR calibration window: converts a DDR parameter text, attaches the DDR calibration
// firmware and runs a DDR calibration, with all engine text in its pane.

#include "gui/calibration_window.h"
#include "ui_DDR_UI.h"

namespace DDR_Main {

class Ui : public qv20gui::CalibrationWindow {
    Q_OBJECT
  public:
    explicit Ui(qv20gui::WindowOperations operations = qv20gui::engine_operations(),
                QWidget* parent = nullptr);

    DDR_UI::Ui_MainWindow ui;

  public slots:
    void iniBrowseC();
    void iniBrowseW();
    void doConvert();
    void doAttach();
    void doWrite();

  private:
    int speedOption() const;
};

// The init blob that makes the engine load the DDR calibration firmware.
inline constexpr const char* DDR_INIT_BLOB = "enc_qv20_mirlo_init.bin";

}  // namespace DDR_Main
