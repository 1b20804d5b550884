/*
 * Builds every scene in memory to learn which buttons exist, and ranks names against a mistyped
 * word. The control list is made on the first request and then kept, so later callers share one
 * copy. The name matching holds no state and takes its candidates from the caller.
 */
#include "app/controls.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include "online/local_clients.hpp"
#include "platform/application.hpp"
#include "platform/clock.hpp"
#include "platform/engine.hpp"
#include "platform/gui.hpp"
#include "platform/null_services.hpp"
#include "platform/prefs_sqlite.hpp"
#include "platform/scene.hpp"
#include "scenes/board.hpp"

namespace cp {

namespace {

std::vector<ControlName> discoverControls() {
    NullLog log;
    MemoryPreferenceStore prefs;
    NoFiles files;
    SystemClock clock;
    Random random(0);
    LocalApplication app(log);
    LocalRatingPrompt rating(prefs, clock, app, log, "https://example.com/");
    LocalGameServiceClient gameService(prefs, log);
    LocalAdsClient ads(log);
    // Holds plain pointers to the locals above; they are declared before the engine and so are
    // destroyed after it.
    Services services{&log, &prefs, &clock, &random, &files, &app, &rating, &gameService, &ads};
    Engine engine(services, gameScenes());

    std::map<std::string, std::vector<int>> found;
    const auto& list = engine.sceneList();
    for (int index = 0; index < static_cast<int>(list.size()); ++index) {
        // Built but never finished: no creation hook runs, so nothing is loaded, saved or started.
        Scene scene(engine, index, list[static_cast<std::size_t>(index)].name);
        list[static_cast<std::size_t>(index)].build(scene);
        for (GameObject* o : scene.objects())
            if (o->getComponent<Button>() && !o->name().empty()) {
                auto& scenes = found[o->name()];
                // Several buttons in a scene may share a name. Scenes are visited in rising order,
                // so comparing with the last number is enough to keep out duplicates.
                if (scenes.empty() || scenes.back() != index) scenes.push_back(index);
            }
    }
    std::vector<ControlName> out;
    for (auto& [name, scenes] : found) out.push_back({name, scenes});
    return out;
}

// Keeps a single row of the distance table; `diagonal` saves the value of the previous row that
// the last write replaced. "cat" against "Cut" gives 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            std::size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

}  // namespace

const std::vector<ControlName>& gameControls() {
    static const std::vector<ControlName> controls = discoverControls();
    return controls;
}

std::vector<std::string> closestNames(std::string_view word, const std::vector<std::string>& names,
                                      std::size_t limit) {
    // A third of the word may be wrong, or a name may start with the word ("CloseInfo").
    const std::size_t allowed = std::max<std::size_t>(2, word.size() / 3);
    std::vector<std::pair<std::size_t, std::string>> scored;
    for (const std::string& name : names) {
        std::size_t d = editDistance(word, name);
        // For "close" the limit is 2 and "CloseInfo" is 4 edits away, but its first five letters
        // match, so it stays.
        if (d > allowed && !(word.size() >= 4 && editDistance(word, name.substr(0, word.size())) <= 1))
            continue;
        scored.emplace_back(d, name);
    }
    // Pairs compare by distance first, so equal distances fall into name order.
    std::sort(scored.begin(), scored.end());
    std::vector<std::string> out;
    for (std::size_t i = 0; i < scored.size() && i < limit; ++i) out.push_back(scored[i].second);
    return out;
}

}  // namespace cp
