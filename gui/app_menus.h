#pragma once

// The menus every calibration window ends with: File › Quit, and Help with About (the version,
// the owner and the licences of the libraries in the program) and About Qt.

#include <QString>

class QMainWindow;
class QMenu;

namespace qv20gui {

// Adds Quit at the end of `file` (it closes the window, which asks first during a run) and a
// Help menu at the end of the menu bar. Called once the window's own menus are made.
void add_quit_and_help(QMainWindow& window, QMenu& file);

// The About box's text: the version, the owner and each library's licence.
QString about_text();

}  // namespace qv20gui
