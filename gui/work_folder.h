#pragma once

// The work folder of the windows: the process's working directory, where attach finds the
// calibration firmware (and an init blob given by name, before the firmware folder), where a
// conversion writes ddr.bin and the tools keep .config. The window shows it in its menu bar
// with a button to change it; the application remembers the one chosen last.

#include <QString>
#include <QWidget>

#include "gui/window_operations.h"

class QPushButton;

namespace qv20gui {

class ElidedLabel;

class WorkFolderRow : public QWidget {
    Q_OBJECT
  public:
    // The folder the program was started in; started in the home folder (as from the menu),
    // the work folder chosen last while it can be entered.
    explicit WorkFolderRow(QWidget* parent = nullptr);

    // Makes `folder` the work folder and remembers it; false, with nothing changed, when it
    // cannot be entered.
    bool choose(const QString& folder);
    // The folder shown.
    QString shown() const;
    QPushButton* changeButton() const { return change_; }

  public slots:
    // Asks for a folder, starting in the work folder.
    void askForFolder();

  signals:
    void chosen(const QString& folder);

  private:
    void showFolder(const QString& folder);

    ElidedLabel* path_;
    QPushButton* change_;
};

// The work folder, as the file dialogs and the messages name it.
QString work_folder();

// A picked file in the work folder by its name alone (the name the engine's firmware table
// knows), any other by its full path.
QString name_in_work_folder(const QString& path);

// The attach, first saying where its init blob was found when that is not the work folder, and
// after a missing file where files are looked for.
WindowOperations::Attach attach_in_work_folder(WindowOperations::Attach attach);

// The conversion, then the full name of the ddr.bin it wrote.
WindowOperations::Convert convert_in_work_folder(WindowOperations::Convert convert);

}  // namespace qv20gui
