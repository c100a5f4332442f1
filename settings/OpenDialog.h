#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>

namespace quorvel {

// A file-open dialog component. It keeps the filter in the form "description|mask|description|mask...",
// a mask listing patterns separated by ";".
class TOpenDialog : public QObject {
    Q_OBJECT

  public:
    explicit TOpenDialog(QObject* parent = nullptr);

    // Runs the dialog; true when the user picked a file, whose full path is then in FileName.
    bool Execute();
    // The filter's entries as Qt name filters, "description (pattern pattern...)"; "*.*" becomes "*",
    // which is what it means on the system the filter was written for.
    QStringList NameFilters() const;

    QString Filter;
    // The entry selected when the dialog opens, 1 for the first; afterwards the one the user left selected.
    int FilterIndex = 1;
    QString FileName;
    // What Execute runs: the system's file dialog, unless replaced (tests pick their files through it).
    std::function<bool(TOpenDialog&)> ShowDialog;
};

// Runs a QFileDialog for an existing file with the component's filter, entry and file name; the patterns
// match without regard to case.
bool RunFileDialog(TOpenDialog& dialog);

}  // namespace quorvel
