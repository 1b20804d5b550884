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

int usageError(std::ostream& err, std::string_view reason) {
    err << "coinpusher prefs: " << reason << "; " << kUsage << '\n';
    return 2;
}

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

std::optional<PrefValue> find(PreferenceStore& store, std::string_view key) {
    if (!store.hasKey(key)) return std::nullopt;
    for (auto& [k, v] : store.all())
        if (k == key) return std::move(v);
    return std::nullopt;
}

template <typename T>
bool parseWhole(std::string_view text, T& value) {
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(text.data(), last, value);
    return ec == std::errc() && end == last;
}

}  // namespace

int runPrefsTool(const std::vector<std::string>& args, PreferenceStore& store, std::ostream& out,
                 std::ostream& err) {
    if (args.empty()) return usageError(err, "no command given");
    const std::string& command = args[0];
    auto expectCount = [&](std::size_t count) { return args.size() == count; };

    if (command == "list") {
        if (!expectCount(1)) return usageError(err, "list takes no arguments");
        for (const auto& [key, value] : store.all())
            out << escaped(key) << '\t' << typeName(value) << '\t' << escaped(format(value)) << '\n';
        return 0;
    }
    if (command == "get" || command == "unset") {
        if (!expectCount(2)) return usageError(err, command + " takes one KEY");
        const std::string& key = args[1];
        if (key.empty()) return usageError(err, "KEY is empty");
        if (command == "get") {
            auto value = find(store, key);
            if (!value) {
                err << "coinpusher prefs: no value under \"" << key << "\"\n";
                return 1;
            }
            out << format(*value) << '\n';
            return 0;
        }
        if (!store.hasKey(key)) {
            err << "coinpusher prefs: no value under \"" << key << "\"; nothing removed\n";
            return 1;
        }
        if (!store.remove(key)) {
            err << "coinpusher prefs: could not remove \"" << key << "\" from the store\n";
            return 1;
        }
        return 0;
    }
    if (command == "set") {
        if (!expectCount(4)) return usageError(err, "set takes KEY, a type and VALUE");
        const std::string& key = args[1];
        const std::string& type = args[2];
        const std::string& text = args[3];
        if (key.empty()) return usageError(err, "KEY is empty");
        bool stored = false;
        if (type == "int") {
            int value = 0;
            if (!parseWhole(text, value)) return usageError(err, "\"" + text + "\" is not a 32-bit int");
            stored = store.setInt(key, value);
        } else if (type == "float") {
            float value = 0;
            if (!parseWhole(text, value) || !std::isfinite(value))
                return usageError(err, "\"" + text + "\" is not a finite 32-bit float");
            stored = store.setFloat(key, value);
        } else if (type == "text") {
            stored = store.setString(key, text);
        } else {
            return usageError(err, "unknown type \"" + type + "\" (int, float or text)");
        }
        if (!stored) {
            err << "coinpusher prefs: could not store \"" << key << "\"\n";
            return 1;
        }
        return 0;
    }
    return usageError(err, "unknown command \"" + command + "\"");
}

}  // namespace cp
