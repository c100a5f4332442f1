/*
 * Turns a filter string into Qt name filters and runs a file picker through a replaceable
 * function. Execute hands the component to ShowDialog, initially RunFileDialog, which reads the
 * filter, index and name and writes the last two back once a file is accepted. NameFilters keeps
 * the string's order, so FilterIndex is a list position plus one.
 */
#include "settings/OpenDialog.h"

#include <QDir>
#include <QFileDialog>

namespace quorvel {

TOpenDialog::TOpenDialog(QObject* parent) : QObject(parent), ShowDialog(RunFileDialog) {}

bool TOpenDialog::Execute() {
    return ShowDialog(*this);
}

QStringList TOpenDialog::NameFilters() const {
    const QStringList parts = Filter.split(u'|');
    QStringList filters;
    // Steps by description and mask pairs; a last description without a mask is dropped, so
    // "A|*.a|B" gives one entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& mask : parts[i + 1].split(u';')) {
            const QString pattern = mask.trimmed();
            if (!pattern.isEmpty())
                patterns.append(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        filters.append(parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return filters;
}

bool RunFileDialog(TOpenDialog& dialog) {
    QFileDialog files(qobject_cast<QWidget*>(dialog.parent()));
    files.setAcceptMode(QFileDialog::AcceptOpen);
    files.setFileMode(QFileDialog::ExistingFile);
    // The descriptions already name their patterns; Qt's copy of them is not shown again.
    files.setOption(QFileDialog::HideNameFilterDetails);
    files.setFilter(files.filter() & ~QDir::CaseSensitive);
    const QStringList filters = dialog.NameFilters();
    files.setNameFilters(filters);
    // An index outside the list selects nothing here.
    if (dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size())
        files.selectNameFilter(filters[dialog.FilterIndex - 1]);
    if (!dialog.FileName.isEmpty())
        files.selectFile(dialog.FileName);
    // Cancelling leaves FileName and FilterIndex as they were.
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
        return false;
    dialog.FileName = files.selectedFiles().first();
    // The dialog names its entry by the description alone, since the patterns are hidden.
    const QString selected = files.selectedNameFilter();
    for (qsizetype i = 0; i < filters.size(); ++i) {
        // Accepts the full filter or its description; the first match wins, and without one
        // FilterIndex stays.
        if (filters[i] == selected || filters[i].startsWith(selected + QStringLiteral(" ("))) {
            dialog.FilterIndex = static_cast<int>(i) + 1;
            break;
        }
    }
    return true;
}

}  // namespace quorvel
