/*
 * Turns a caption with ampersand marks into plain text plus underline positions, and paints it on
 * one line. The result of ResolveAmpersands goes both to Width, to size the box, and to Draw,
 * which needs the positions ascending.
 */
#include "render/MessageLine.h"

#include <QColor>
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
        // Taken before the append, the size is the index the character is about to get: "A&Bc"
        // gives "ABc" with position 1, "A&&B" gives "A&B" with none.
        if (caption[i] != u'&')
            result.Underlined.push_back(static_cast<int>(result.Text.size()));
        result.Text.append(caption[i]);
    }
    return result;
}

QFont TMessageLine::Font() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(19);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    return font;
}

int TMessageLine::Width(const QFont& font, const TAcceleratedText& text) {
    return QFontMetrics(font).horizontalAdvance(text.Text);
}

void TMessageLine::Draw(QPainter& painter, const QRect& box, const QFont& font, const QColor& background,
                        const QColor& color, const TAcceleratedText& text) {
    painter.fillRect(box, background);
    painter.setPen(color);
    QFont underlined = font;
    underlined.setUnderline(true);
    const QFontMetrics metrics(font);
    // drawText places text by its baseline, so the ascent is added to start at the box's top.
    const int baseline = box.top() + metrics.ascent();

    // Runs of plain text between the underlined characters, each drawn with its own font.
    int x = box.left();
    qsizetype start = 0;
    const auto drawRun = [&](qsizetype from, qsizetype to, const QFont& runFont) {
        // A run is empty when an underlined character comes first or follows another.
        if (to <= from)
            return;
        const QString run = text.Text.mid(from, to - from);
        painter.setFont(runFont);
        painter.drawText(x, baseline, run);
        x += metrics.horizontalAdvance(run);
    };
    // For "Save" with position 2 the runs are "Sa", "v" and, after the loop, "e".
    for (const int position : text.Underlined) {
        drawRun(start, position, font);
        drawRun(position, position + 1, underlined);
        start = position + 1;
    }
    drawRun(start, text.Text.size(), font);
}

}  // namespace quorvel
