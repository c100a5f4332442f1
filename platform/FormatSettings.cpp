/*
 * Keeps one process-wide set of number symbols behind a getter and a setter, and builds such a set
 * from the locale that the environment names. Building does not store it: the result takes effect
 * once passed to SetFormatSettings.
 */
#include "platform/FormatSettings.h"

#include <langinfo.h>
#include <locale.h>
#include <clocale>
#include <cstring>

namespace quorvel {

namespace {
FormatSettings gSettings;
}

const FormatSettings& CurrentFormatSettings() {
    return gSettings;
}

void SetFormatSettings(const FormatSettings& settings) {
    gSettings = settings;
}

FormatSettings FormatSettingsFromLocale() {
    FormatSettings result;
    // A locale object of our own, so the process locale (and strtod) stays "C".
    locale_t loc = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return result;
    const char* decimal = nl_langinfo_l(RADIXCHAR, loc);
    if (decimal != nullptr && std::strlen(decimal) == 1)
        result.DecimalSeparator = decimal[0];
    const char* thousands = nl_langinfo_l(THOUSEP, loc);
    // Unlike the decimal symbol, this one may take several bytes.
    if (thousands != nullptr && thousands[0] != '\0')
        result.ThousandSeparator = thousands;
    freelocale(loc);
    return result;
}

}  // namespace quorvel
