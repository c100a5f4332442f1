#include "shell/Label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace quorvel {

TAcceleratedText ResolveAmpersands(const QString& caption) {
    TAcceleratedText result;
    result.Text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != u'&') {
            result.Text.append(caption[i]);
            continue;
        }
        if (++i >= caption.size())
            break;
        if (caption[i] != u'&')
            result.Underlined.push_back(static_cast<int>(result.Text.size()));
        result.Text.append(caption[i]);
    }
    return result;
}

TLabel::TLabel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const QString& caption) {
    FCaption = caption;
    FShown = ResolveAmpersands(caption);
    AdjustWidth();
    update();
}

void TLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        AdjustWidth();
    QWidget::changeEvent(event);
}

void TLabel::AdjustWidth() {
    // Underlining changes no advance, so the plain text measures the drawn one.
    resize(QFontMetrics(font()).horizontalAdvance(FShown.Text), height());
}

void TLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    QFont plain = font();
    QFont underlined = plain;
    underlined.setUnderline(true);
    const QFontMetrics metrics(plain);
    const int baseline = metrics.ascent();

    // Runs of plain text between the underlined characters, each drawn with its own font.
    int x = 0;
    qsizetype start = 0;
    auto drawRun = [&](qsizetype from, qsizetype to, const QFont& runFont) {
        if (to <= from)
            return;
        const QString run = FShown.Text.mid(from, to - from);
        painter.setFont(runFont);
        painter.drawText(x, baseline, run);
        x += metrics.horizontalAdvance(run);
    };
    for (const int position : FShown.Underlined) {
        drawRun(start, position, plain);
        drawRun(position, position + 1, underlined);
        start = position + 1;
    }
    drawRun(start, FShown.Text.size(), plain);
}

}  // namespace quorvel
