/*
 * Turns command-line words into a typed request and then carries it out against a preference
 * store. Parsing touches no store and answers malformed words with a usage line; running takes the
 * request as checked and reports missing keys and store failures. The value travels between them
 * as a PrefValue, whose held alternative decides the printed type, the text form and the setter
 * used. Data goes to `out` and messages to `err`, so the output can be piped.
 */
#include "app/prefs_tool.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <string_view>

namespace cp {

namespace {

constexpr std::string_view kUsage =
    "usage: coinpusher prefs list | get KEY | set KEY int|float|text VALUE | unset KEY";

// The parser uses only the message; runPrefsTool gives the same code 2 itself when no request
// comes back.
int usageError(std::ostream& err, std::string_view reason) {
    err << "coinpusher prefs: " << reason << "; " << kUsage << '\n';
    return 2;
}

// With no format or precision given, to_chars writes the fewest digits that read back as the same
// float: 0.1f gives 0.1. It adds no terminator, so the string is built from the range up to `end`.
std::string formatFloat(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

const char* typeName(const PrefValue& value) {
    if (std::holds_alternative<int>(value)) return "int";
    if (std::holds_alternative<float>(value)) return "float";
    return "text";
}

std::string format(const PrefValue& value) {
    if (const int* i = std::get_if<int>(&value)) return std::to_string(*i);
    if (const float* f = std::get_if<float>(&value)) return formatFloat(*f);
    return std::get<std::string>(value);
}

// The backslash is escaped as well, or a real tab and the two characters \t would print alike. As
// it is, the first becomes \t and the second \\t, so the text can be turned back.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// A Get request carries no type, so the value is taken from the full list, where it comes with its
// type.
std::optional<PrefValue> find(PreferenceStore& store, std::string_view key) {
    if (!store.hasKey(key)) return std::nullopt;
    for (auto& [k, v] : store.all())
        if (k == key) return std::move(v);
    return std::nullopt;
}

// from_chars stops at the first character it cannot use, so `end` must equal the end of the text:
// 12abc stops after 12 and fails. Empty text, leading spaces, a plus sign and values out of range
// for T fail too.
template <typename T>
bool parseWhole(std::string_view text, T& value) {
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(text.data(), last, value);
    return ec == std::errc() && end == last;
}

}  // namespace

// Each command checks its word count before it reads args[1] and beyond, so no index runs past the
// end.
std::optional<PrefsRequest> parsePrefsArguments(const std::vector<std::string>& args, std::ostream& err) {
    auto refuse = [&](std::string_view reason) -> std::optional<PrefsRequest> {
        usageError(err, reason);
        return std::nullopt;
    };
    if (args.empty()) return refuse("no command given");
    const std::string& command = args[0];
    PrefsRequest request;
    if (command == "list") {
        if (args.size() != 1) return refuse("list takes no arguments");
        return request;
    }
    if (command == "get" || command == "unset") {
        if (args.size() != 2) return refuse(command + " takes one KEY");
        if (args[1].empty()) return refuse("KEY is empty");
        request.kind = command == "get" ? PrefsRequest::Kind::Get : PrefsRequest::Kind::Unset;
        request.key = args[1];
        return request;
    }
    if (command == "set") {
        if (args.size() != 4) return refuse("set takes KEY, a type and VALUE");
        const std::string& type = args[2];
        const std::string& text = args[3];
        if (args[1].empty()) return refuse("KEY is empty");
        request.kind = PrefsRequest::Kind::Set;
        request.key = args[1];
        if (type == "int") {
            int value = 0;
            if (!parseWhole(text, value)) return refuse("\"" + text + "\" is not a 32-bit int");
            request.value = value;
        } else if (type == "float") {
            float value = 0;
            // from_chars reads inf and nan as floats, so finiteness needs its own test.
            if (!parseWhole(text, value) || !std::isfinite(value))
                return refuse("\"" + text + "\" is not a finite 32-bit float");
            request.value = value;
        } else if (type == "text") {
            // Any text will do, even an empty one; only the key must not be empty.
            request.value = text;
        } else {
            return refuse("unknown type \"" + type + "\" (int, float or text)");
        }
        return request;
    }
    return refuse("unknown command \"" + command + "\"");
}

int runPrefsRequest(const PrefsRequest& request, PreferenceStore& store, std::ostream& out,
                    std::ostream& err) {
    const std::string& key = request.key;
    switch (request.kind) {
        case PrefsRequest::Kind::List: {
            auto all = store.all();
            // Kept off `out` so that a script reading the list gets no lines at all; the exit code
            // stays 0.
            if (all.empty()) err << "coinpusher prefs: the store holds no values yet\n";
            for (const auto& [k, value] : all)
                out << escaped(k) << '\t' << typeName(value) << '\t' << escaped(format(value)) << '\n';
            return 0;
        }
        case PrefsRequest::Kind::Get: {
            auto value = find(store, key);
            if (!value) {
                err << "coinpusher prefs: no value under \"" << key << "\"\n";
                return 1;
            }
            // Unlike in a list, nothing is escaped, so a text with a newline in it prints over
            // several lines.
            out << format(*value) << '\n';
            return 0;
        }
        case PrefsRequest::Kind::Unset:
            // Asked first so that an absent key and a failed removal get different messages,
            // though both return 1.
            if (!store.hasKey(key)) {
                err << "coinpusher prefs: no value under \"" << key << "\"; nothing removed\n";
                return 1;
            }
            if (!store.remove(key)) {
                err << "coinpusher prefs: could not remove \"" << key << "\" from the store\n";
                return 1;
            }
            return 0;
        case PrefsRequest::Kind::Set: {
            bool stored = false;
            if (const int* i = std::get_if<int>(&request.value))
                stored = store.setInt(key, *i);
            else if (const float* f = std::get_if<float>(&request.value))
                stored = store.setFloat(key, *f);
            else
                stored = store.setString(key, std::get<std::string>(request.value));
            if (!stored) {
                err << "coinpusher prefs: could not store \"" << key << "\"\n";
                return 1;
            }
            return 0;
        }
    }
    // Reached only if `kind` holds none of the four values, since every case returns.
    return 1;
}

int runPrefsTool(const std::vector<std::string>& args, PreferenceStore& store, std::ostream& out,
                 std::ostream& err) {
    auto request = parsePrefsArguments(args, err);
    return request ? runPrefsRequest(*request, store, out, err) : 2;
}

}  // namespace cp
