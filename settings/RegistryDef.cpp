#include "settings/RegistryDef.h"

#include <algorithm>
#include <iterator>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>
#include <string_view>

#include "core/Formatting.h"
#include "report/Numbers.h"
#include "settings/SettingsLogging.h"
#include "settings/SettingsTable.h"
#include "settings/SpinEdit.h"

namespace quorvel {

namespace {

std::string ToStd(const QString& text) {
    return text.toUtf8().toStdString();
}

QString FromStd(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The integer notation of a stored text. It is the report's, except that a hexadecimal number has at most
// 8 digits in all, leading zeros included ("$000000010" is no number here, though the report reads 16).
bool StoredTextToInt(std::string_view text, int& value) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start != std::string_view::npos) {
        std::string_view rest = text.substr(start);
        if (rest.starts_with("0x") || rest.starts_with("0X"))
            rest.remove_prefix(2);
        else if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X'))
            rest.remove_prefix(1);
        else
            rest = {};
        if (rest.size() > 8)
            return false;
    }
    return TryStrToInt(text, value);
}

}  // namespace

std::string ControlValueName(const QString& objectName) {
    std::string name = ToStd(objectName);
    for (char& c : name) {
        if (c == '_')
            c = ' ';
    }
    return Trim(name);
}

bool TRegistryDef::OpenSettingsKey(bool canCreate) {
    FFromCopy = false;
    if (!OpenKey(std::string("\\") + kSettingsKey, canCreate))
        return false;
    const bool own = std::any_of(std::begin(kSettings), std::end(kSettings), [this](const TSettingDef& setting) {
        return setting.InDialog && QueryValue(setting.Name).has_value();
    });
    FFromCopy = !own && KeyExistsInSnapshot(kSettingsKey32);
    return true;
}

std::optional<TRegValue> TRegistryDef::Query(const std::string& name) const {
    std::optional<TRegValue> own = QueryValue(name);
    // A value of our own (one that no Save writes, such as the monitor chosen with "Show on") is read from our
    // key; the copied key stands in only for what ours lacks, and only while the settings key is the open one.
    if (!own && FFromCopy && HasCurrentKey() && CurrentPath() == kSettingsKey)
        return QueryValueOf(kSettingsKey32, name);
    return own;
}

bool TRegistryDef::ReadBoolDef(const std::string& name, bool defaultValue) const {
    const std::optional<TRegValue> value = Query(name);
    if (value && value->DataType() == TRegDataType::rdInteger)
        return IntegerOf(*value, name) != 0;
    return defaultValue;
}

std::optional<int> TRegistryDef::StoredInteger(const std::string& name) const {
    const std::optional<TRegValue> value = Query(name);
    switch (value ? value->DataType() : TRegDataType::rdUnknown) {
        case TRegDataType::rdInteger:
            return IntegerOf(*value, name);
        case TRegDataType::rdString: {
            int number = 0;
            if (StoredTextToInt(StringOf(*value, name), number))
                return number;
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

int TRegistryDef::ReadIntegerDef(const std::string& name, int defaultValue) const {
    const std::optional<int> stored = StoredInteger(name);
    const int result = stored.value_or(defaultValue);
    qCDebug(lcSettings, "%s = %d%s", name.c_str(), result, stored ? "" : " (not stored, the default)");
    return result;
}

std::string TRegistryDef::ReadStringDef(const std::string& name, const std::string& defaultValue) const {
    const std::optional<TRegValue> value = Query(name);
    std::string result = defaultValue;
    switch (value ? value->DataType() : TRegDataType::rdUnknown) {
        case TRegDataType::rdString:
        case TRegDataType::rdExpandString:
            result = StringOf(*value, name);
            break;
        case TRegDataType::rdInteger:
            result = std::to_string(IntegerOf(*value, name));
            break;
        default:
            break;
    }
    qCDebug(lcSettings, "%s = \"%s\"%s", name.c_str(), result.c_str(), value ? "" : " (not stored, the default)");
    return result;
}

// The spin kinds are tested first: a spin box holds a line edit of its own, yet it is a spin field, never
// a text field. The other kinds follow in their fixed order.
void TRegistryDef::LoadControl(QObject* component) {
    auto* control = qobject_cast<QWidget*>(component);
    if (control == nullptr)
        return;
    const std::string name = ControlValueName(control->objectName());
    if (auto* spin = qobject_cast<TSpinEdit*>(control)) {
        spin->SetValue(ReadIntegerDef(name, spin->Value()));
    } else if (auto* spinBox = qobject_cast<QSpinBox*>(control)) {
        spinBox->setValue(ReadIntegerDef(name, spinBox->value()));
    } else if (auto* checkBox = qobject_cast<QCheckBox*>(control)) {
        checkBox->setChecked(ReadBoolDef(name, checkBox->isChecked()));
    } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        radio->setChecked(ReadBoolDef(name, radio->isChecked()));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setCurrentIndex(ReadIntegerDef(name, combo->currentIndex()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(FromStd(ReadStringDef(name, ToStd(edit->text()))));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(FromStd(ReadStringDef(name, ToStd(label->text()))));
    }
}

void TRegistryDef::SaveControl(QObject* component) {
    auto* control = qobject_cast<QWidget*>(component);
    if (control == nullptr)
        return;
    const std::string name = ControlValueName(control->objectName());
    if (auto* spin = qobject_cast<TSpinEdit*>(control)) {
        try {
            WriteInteger(name, spin->Value());
        } catch (...) {
            // A spin field's save is silent by design: the fields after it are still saved.
        }
    } else if (auto* spinBox = qobject_cast<QSpinBox*>(control)) {
        try {
            WriteInteger(name, spinBox->value());
        } catch (...) {
        }
    } else if (auto* checkBox = qobject_cast<QCheckBox*>(control)) {
        WriteBool(name, checkBox->isChecked());
    } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        WriteBool(name, radio->isChecked());
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        WriteInteger(name, combo->currentIndex());
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        WriteString(name, ToStd(edit->text()));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        WriteString(name, ToStd(label->text()));
    }
}

}  // namespace quorvel
