#include "settings/SpinEdit.h"

#include <QLineEdit>
#include <algorithm>
#include <limits>

#include "core/FormatSettings.h"
#include "report/Numbers.h"

namespace quorvel {

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    // The text is the value; the base class keeps no value of its own to re-format it.
    setKeyboardTracking(false);
    SetValue(0);
}

int TSpinEdit::Value() const {
    int value = 0;
    return TryStrToInt(text().toStdString(), value) ? value : FMinValue;
}

void TSpinEdit::SetValue(int value) {
    lineEdit()->setText(QString::number(CheckValue(value)));
}

int TSpinEdit::CheckValue(int value) const {
    if (FMinValue == FMaxValue)
        return value;
    if (value < FMinValue)
        return FMinValue;
    if (value > FMaxValue)
        return FMaxValue;
    return value;
}

void TSpinEdit::stepBy(int steps) {
    // Steps stop at the ends of the 32-bit range instead of wrapping round.
    const long long next = static_cast<long long>(Value()) + steps;
    SetValue(static_cast<int>(
        std::clamp<long long>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
}

QValidator::State TSpinEdit::validate(QString& input, int& /*pos*/) const {
    const QChar decimalSeparator = QChar::fromLatin1(CurrentFormatSettings().DecimalSeparator);
    for (QChar c : input) {
        const bool digit = c >= u'0' && c <= u'9';
        if (!digit && c != u'+' && c != u'-' && c != decimalSeparator)
            return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractSpinBox::focusOutEvent(event);
    // Only a value beyond the limits changes the text: a lone "-" stays as typed.
    const int value = Value();
    if (CheckValue(value) != value)
        SetValue(value);
}

}  // namespace quorvel
