#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QPoint>
#include <QRect>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class TOpenDialog;
class TImage;
class TSpinEdit;
struct TSettingDef;

// The dialog's modal results: Save gives mrOk, Cancel and closing the window give mrCancel.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

struct TMonitor;

// Where the dialog's frame goes: its outer design size centred on the monitor, never left of or above it.
QPoint DialogPlace(const TMonitor& monitor);

// Shows an error that left one of the dialog's handlers; the dialog goes on afterwards.
using TErrorReporter = std::function<void(const std::exception&)>;

// The preferences dialog: the main window's place and size, the background picture, the panel rows and the
// auto-hide time. The fields whose "Tag" property is 42 are loaded from the settings store when the dialog
// is made and saved by Save, each under the value named after it.
class TPrefsForm : public QDialog {
    Q_OBJECT

  public:
    // Builds the dialog and loads its fields. Errors go to the reporter; without one, to an error box modal to
    // the dialog (those of its loading once the dialog is shown).
    explicit TPrefsForm(QWidget* parent = nullptr, TErrorReporter errorReporter = {});

    // Closing the window, like Cancel, gives mrCancel.
    void reject() override;

    // The components, in creation order.
    QLabel* Label4;
    QLabel* Label2;
    TImage* SampleImage;
    QLabel* Label6;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label5;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QPushButton* CloseButton;
    QPushButton* SaveButton;
    QPushButton* AboutButton;
    QPushButton* BackgroundBmpButton;
    TSpinEdit* SetX;
    TSpinEdit* SetY;
    QLineEdit* BackgroundBMP;
    TSpinEdit* SetWidth;
    TSpinEdit* SetHeight;
    TSpinEdit* NumberRows;
    TSpinEdit* AutoHideTime;
    TOpenDialog* OpenDialog1;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // A control that follows the right or bottom edge when the dialog is resized.
    struct Anchored {
        QWidget* control;
        QRect design;
        Qt::Edges anchors;
    };

    template <typename T>
    T* Place(T* control, const char* name, const QRect& design, Qt::Edges anchors = Qt::LeftEdge | Qt::TopEdge);
    QLabel* MakeLabel(const char* name, const QRect& design, const QString& caption);
    QPushButton* MakeButton(const char* name, const QRect& design, Qt::Edges anchors, const QString& caption);
    TSpinEdit* MakeSpinEdit(const TSettingDef& setting, const QRect& design);
    // The persisted fields, in creation order.
    std::vector<QObject*> TaggedComponents() const;
    // Runs a handler, reporting an error that leaves it.
    void Handle(void (TPrefsForm::*handler)());

    void FormCreate();
    void SaveButtonClick();
    void BmpButtonClick();
    void AboutButtonClick();

    void ReportError(const std::exception& error);
    void ShowPendingErrors();

    TErrorReporter FErrorReporter;
    // Errors raised before the dialog was first shown.
    std::vector<std::string> FPendingErrors;
    std::vector<Anchored> FAnchored;
};

}  // namespace quorvel
