// Set-up of the plain C++ suites: as in the program, where the application object hands the user's locale to the
// C library, the C library and the number symbols follow the environment.
#include <clocale>

#include "core/FormatSettings.h"
#include "tests/support/TestMain.h"

namespace quorvel::testing {

TSuiteScope SetUpSuite(int&, char**) {
    std::setlocale(LC_ALL, "");
    SetFormatSettings(FormatSettingsFromLocale());
    return nullptr;
}

}  // namespace quorvel::testing
