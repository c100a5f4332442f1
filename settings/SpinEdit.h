#pragma once

#include <QAbstractSpinBox>

namespace quorvel {

// The spin field: an integer typed into a text box, with up and down buttons that step by 1. Its value is
// its text read as an integer; equal limits mean no limit. Typed values are clamped when the field loses
// the focus, so what was typed stays visible until then.
class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT

  public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    // The lower limit.
    int MinValue() const { return FMinValue; }
    // Sets the lower limit; the value shown is kept.
    void SetMinValue(int value) { FMinValue = value; }
    // The upper limit.
    int MaxValue() const { return FMaxValue; }
    // Sets the upper limit; the value shown is kept.
    void SetMaxValue(int value) { FMaxValue = value; }

    // The text in the integer notation; the minimum for a text that is none (such as a lone "-").
    int Value() const;
    // Shows the value, clamped to the limits unless they are equal.
    void SetValue(int value);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

  protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    int CheckValue(int value) const;

    int FMinValue = 0;
    int FMaxValue = 0;
};

}  // namespace quorvel
