#pragma once
// `coinpusher prefs ...`: read and edit the preference store from the command line.

#include <iosfwd>
#include <string>
#include <vector>

#include "platform/services.hpp"

namespace cp {

/// `args` are the words after "prefs": list | get KEY | set KEY int|float|text VALUE | unset KEY.
/// list prints "key<TAB>type<TAB>value" lines sorted by key, with tab, newline, carriage return and
/// backslash written as \t, \n, \r and \\ so that each entry stays one line; get prints the value as
/// stored. Floats print in their shortest form that reads back exactly.
/// Returns 0 on success, 1 when the key is absent or the store fails, 2 on bad arguments.
int runPrefsTool(const std::vector<std::string>& args, PreferenceStore& store, std::ostream& out,
                 std::ostream& err);

}  // namespace cp
