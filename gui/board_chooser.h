#pragma once

// The board a calibration window serves: the boards on the bus by their USB paths, kept up to
// date as boards come and go, and "All boards". With several boards and none chosen the
// window asks rather than picking one.

#include <QComboBox>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace qv20gui {

class BoardChooser : public QComboBox {
    Q_OBJECT
  public:
    using Listing = std::function<std::vector<std::string>()>;

    enum class Kind {
        // Nothing chosen among several boards: ask.
        None,
        // No board on the bus, or the bus not known: the engine's own choice, the first board.
        First,
        Path,
        All,
    };
    struct Choice {
        Kind kind = Kind::First;
        QString path;
    };

    // `listing` answers the boards on the bus; it is asked every `interval_ms` while shown.
    explicit BoardChooser(Listing listing, QWidget* parent = nullptr, int interval_ms = 1000);

    Choice choice() const;
    // The boards of the last listing.
    const QStringList& boards() const { return boards_; }

  public slots:
    // Lists the bus again, keeping the user's choice while its board is there.
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void fill(const QStringList& boards);

    Listing listing_;
    QTimer poll_;
    QStringList boards_;
    // What the user picked; a board picked for want of others is no choice.
    QString picked_;
};

// The chooser's captions.
inline const char* const ALL_BOARDS = "All boards";
inline const char* const CHOOSE_BOARD = "Choose a board";
inline const char* const NO_BOARD = "No board";

}  // namespace qv20gui
