#include "core/FormatSettings.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <cstring>

namespace quorvel {

namespace {

FormatSettings gSettings;

// The text in UTF-8, from the character set of the locale it came from; nothing when it does not convert.
std::optional<std::string> ToUtf8(const char* text, const char* codeset) {
    if (text == nullptr)
        return std::nullopt;
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return std::string(text);
    const iconv_t convert = iconv_open("UTF-8", codeset);
    if (convert == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string input(text);
    std::string output(input.size() * 4 + 4, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    const bool converted = iconv(convert, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(convert);
    if (!converted)
        return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

// Whether a decimal symbol leaves the decimal notation readable: not a digit, sign, exponent letter or blank.
bool UsableDecimalSymbol(const std::string& symbol) {
    if (symbol.size() != 1 || static_cast<unsigned char>(symbol[0]) >= 0x80)
        return false;
    return std::strchr("0123456789+-Ee ", symbol[0]) == nullptr && static_cast<unsigned char>(symbol[0]) > 32;
}

}  // namespace

const FormatSettings& CurrentFormatSettings() {
    return gSettings;
}

void SetFormatSettings(const FormatSettings& settings) {
    gSettings = settings;
}

std::optional<FormatSettings> FormatSettingsOfLocale(const char* name) {
    // A locale object of our own, of the numeric category only: an uninstalled locale named for another
    // category does not hide the user's number symbols, and the process locale is not touched.
    const locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return std::nullopt;
    const char* codeset = nl_langinfo_l(_NL_NUMERIC_CODESET, loc);
    FormatSettings result;
    const std::optional<std::string> decimal = ToUtf8(nl_langinfo_l(RADIXCHAR, loc), codeset);
    if (decimal && UsableDecimalSymbol(*decimal))
        result.DecimalSeparator = (*decimal)[0];
    const std::optional<std::string> thousands = ToUtf8(nl_langinfo_l(THOUSEP, loc), codeset);
    if (thousands && !thousands->empty())
        result.ThousandSeparator = *thousands;
    freelocale(loc);
    return result;
}

FormatSettings FormatSettingsFromLocale() {
    return FormatSettingsOfLocale("").value_or(FormatSettings{});
}

}  // namespace quorvel
