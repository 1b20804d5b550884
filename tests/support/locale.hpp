#pragma once
// For tests that text written or read does not follow the C library's locale: a German one writes
// decimal commas.

#include <clocale>

namespace cp::testing {

/// Switches the C library's locale to a German one and returns its name, or returns null and leaves
/// the locale as it was where none is installed. The caller sets "C" back.
inline const char* switchToGermanLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_ALL, name)) return name;
    return nullptr;
}

}  // namespace cp::testing
