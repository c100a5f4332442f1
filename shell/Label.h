#pragma once

#include <QString>
#include <QWidget>

#include "render/MessageLine.h"

namespace quorvel {

// The platform's label: one line of text drawn as plain text (never markup) with the ampersand rule, on an
// opaque background, its width sized to the text.
class TLabel : public QWidget {
    Q_OBJECT

  public:
    explicit TLabel(QWidget* parent = nullptr);

    const QString& Caption() const { return FCaption; }
    // Shows the text and sizes the width to it; the height stays as set.
    void SetCaption(const QString& caption);
    // The text as drawn.
    const TAcceleratedText& Shown() const { return FShown; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void AdjustWidth();

    QString FCaption;
    TAcceleratedText FShown;
};

}  // namespace quorvel
