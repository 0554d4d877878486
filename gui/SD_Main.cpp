#include "gui/SD_Main.h"

#include "engine/constants.h"
#include "gui/browse.h"

namespace SD_Main {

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
}

void Ui::iniBrowseA() {
    qv20gui::browse_into(ui.lineEdit_a, "bin(*.bin)");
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
    startJob(ops.attach, name.toStdString(), qv20::OPT_NONE);
}

// The bus width is taken as it is checked, even when disabled by an SPI choice; the SPI run
// does not send it. The watermark is left as the previous run left it.
void Ui::doWrite() {
    const int option = ui.radioButton_8bit->isChecked() ? qv20::OPT_SDH_8BIT : qv20::OPT_NONE;
    if (!ui.radioButton_spi->isChecked() && ui.radioButton_sd->isChecked()) {
        startJob(ops.sdh_test, qv20::DEV_SDH, std::string(SDH_SPEED),
                 ui.lineEdit_dsl->text().toStdString(), ui.lineEdit_dsh->text().toStdString(),
                 option);
        return;
    }
    startJob(ops.spi_test, qv20::DEV_SPI, std::string(SPI_SPEED), option);
}

}  // namespace SD_Main
