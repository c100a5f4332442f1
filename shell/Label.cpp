/*
 * Resolves a caption once into FShown, which both measuring and painting then use.
 */
#include "shell/Label.h"

#include <QEvent>
#include <QPainter>

namespace quorvel {

TLabel::TLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const QString& caption) {
    FCaption = caption;
    FShown = ResolveAmpersands(caption);
    AdjustWidth();
    // A caption of equal width leaves the size unchanged, so resize alone would not repaint it.
    update();
}

void TLabel::changeEvent(QEvent* event) {
    // The width depends on the font, so it is measured again.
    if (event->type() == QEvent::FontChange)
        AdjustWidth();
    QWidget::changeEvent(event);
}

void TLabel::AdjustWidth() {
    resize(TMessageLine::Width(font(), FShown), height());
}

void TLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    TMessageLine::Draw(painter, rect(), font(), palette().color(QPalette::Window),
                       palette().color(QPalette::WindowText), FShown);
}

}  // namespace quorvel
