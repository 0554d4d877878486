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
        // The board the user chose has left the bus: the window says so and serves none.
        Gone,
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
    // Lists the bus again, keeping the user's choice; a chosen board that left stays chosen,
    // shown as not on the bus.
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void fill(const QStringList& boards);
    // The chosen board when `boards` does not hold it; empty otherwise.
    QString absent(const QStringList& boards) const;

    Listing listing_;
    QTimer poll_;
    QStringList boards_;
    // What the user picked; a board picked for want of others is no choice.
    QString picked_;
    // The chosen board shown as not on the bus; empty when none is.
    QString absent_;
};

// The chooser's captions.
inline const char* const ALL_BOARDS = "All boards";
inline const char* const CHOOSE_BOARD = "Choose a board";
inline const char* const NO_BOARD = "No board";
// After a chosen board's path ("1-2 (not on the bus)").
inline const char* const NOT_ON_THE_BUS = " (not on the bus)";

}  // namespace qv20gui
