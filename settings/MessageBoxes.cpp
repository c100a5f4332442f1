#include "settings/MessageBoxes.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "core/ErrorText.h"
#include "graphics/DisplayText.h"

namespace quorvel {

namespace {

// A message box centred on its parent window. Qt's own placement guesses the frame where there is none (a
// bare X server) and lands well off the centre.
class TCentredBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void showEvent(QShowEvent* event) override {
        // Sized now, before it is mapped; client areas centred on each other centre frames that are alike.
        QMessageBox::showEvent(event);
        if (const QWidget* parent = parentWidget(); parent != nullptr && parent->isVisible()) {
            QRect place(QPoint(), size());
            place.moveCenter(parent->window()->geometry().center());
            setGeometry(place);
        }
    }
};

void RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    TCentredBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    // Texts may come from outside (a stored path, a sender's bytes): never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text) {
    RunBox(parent, QMessageBox::NoIcon, text);
}

void ShowErrorBox(QWidget* parent, const std::exception& error) {
    ShowErrorBox(parent, std::string(error.what()));
}

void ShowErrorBox(QWidget* parent, const std::string& message) {
    RunBox(parent, QMessageBox::Critical, DisplayText(ErrorReportText(message)));
}

}  // namespace quorvel
