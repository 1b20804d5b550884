#pragma once
// `coinpusher prefs ...`: read and edit the preference store from the command line.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.hpp"

namespace cp {

/// One checked request of the tool.
struct PrefsRequest {
    enum class Kind { List, Get, Set, Unset } kind = Kind::List;
    std::string key;
    PrefValue value;
};

/// Checks the words after "prefs" without a store, so a bad command line opens nothing; nullopt
/// after one usage line on `err`.
std::optional<PrefsRequest> parsePrefsArguments(const std::vector<std::string>& args, std::ostream& err);
/// Runs a checked request. An empty store's list says so on `err`.
int runPrefsRequest(const PrefsRequest& request, PreferenceStore& store, std::ostream& out,
                    std::ostream& err);

/// `args` are the words after "prefs": list | get KEY | set KEY int|float|text VALUE | unset KEY.
/// list prints "key<TAB>type<TAB>value" lines sorted by key, with tab, newline, carriage return and
/// backslash written as \t, \n, \r and \\ so that each entry stays one line; get prints the value as
/// stored. Floats print in their shortest form that reads back exactly.
/// Returns 0 on success, 1 when the key is absent or the store fails, 2 on bad arguments.
int runPrefsTool(const std::vector<std::string>& args, PreferenceStore& store, std::ostream& out,
                 std::ostream& err);

}  // namespace cp
