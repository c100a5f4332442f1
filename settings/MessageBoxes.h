#pragma once

#include <exception>
#include <string>

class QString;
class QWidget;

namespace quorvel {

// A modal message box with the application's title as caption, the text shown as plain text, and OK.
void ShowMessage(QWidget* parent, const QString& text);

// A modal error box for an error that left a handler: the application's title, an error icon, OK, and the
// error's text with the full-stop rule. The program's own error report replaces it where one exists.
void ShowErrorBox(QWidget* parent, const std::exception& error);
// The same for an error's message.
void ShowErrorBox(QWidget* parent, const std::string& message);

}  // namespace quorvel
