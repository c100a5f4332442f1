#pragma once

#include <cstdlib>
#include <cstring>

#include "core/FormatSettings.h"

namespace quorvel {

// A locale that the number and drawing suites run under (ctest sets LC_ALL), with the number symbols its
// regional settings give.
struct TTestLocale {
    const char* Name;
    FormatSettings Symbols;
};

// The test locale of this run, or null when LC_ALL names none of them (a run by hand).
inline const TTestLocale* CurrentTestLocale() {
    static const TTestLocale kLocales[] = {
        {"C", {'.', ","}},
        {"de_DE.UTF-8", {',', "."}},
        {"fr_FR.UTF-8", {',', "\xE2\x80\xAF"}},  // a narrow no-break space, U+202F
    };
    const char* name = std::getenv("LC_ALL");
    for (const TTestLocale& locale : kLocales) {
        if (name != nullptr && std::strcmp(name, locale.Name) == 0)
            return &locale;
    }
    return nullptr;
}

}  // namespace quorvel
