#pragma once

// A one-line label that never asks for more width than it is given: a text too long for it is
// cut with "..." and shown whole as its tooltip, so that the widgets beside it keep their place.

#include <QLabel>
#include <QString>

namespace qv20gui {

class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The whole text; text() is what is shown.
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // A tooltip shown whether or not the text is cut (a file's whole path); empty for the
    // whole text when cut.
    void setFixedToolTip(const QString& tip);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void elide();

    QString full_;
    QString tip_;
};

}  // namespace qv20gui
