#include "settings/MessageBoxes.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "platform/DisplayText.h"
#include "platform/ErrorText.h"

namespace quorvel {

namespace {

void RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    // Texts may come from outside (a stored path, a sender's bytes): never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text) {
    RunBox(parent, QMessageBox::NoIcon, text);
}

void ShowErrorBox(QWidget* parent, const std::exception& error) {
    RunBox(parent, QMessageBox::Critical, DisplayText(ErrorReportText(error.what())));
}

}  // namespace quorvel
