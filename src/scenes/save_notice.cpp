/*
 * Polls the save manager each frame and turns its two problem strings into a three-line notice,
 * shown or hidden as one panel. The builder wires the labels and leaves the panel inactive; start
 * marks the time from which the lost-board message is counted, and update alone decides after that
 * what is visible.
 */
#include "scenes/save_notice.hpp"

#include <cctype>

#include "persistence/save_manager.hpp"
#include "platform/engine.hpp"
#include "scenes/hud.hpp"

namespace cp {

namespace {

// Above the tap-action lights, across the tray: seen without covering the pile.
constexpr Rect kNotice{40, 1440, 1000, 156};

}  // namespace

// An empty problem stays empty, and a text that already ends in a full stop gets no second one.
// The cast to unsigned char matters because toupper is undefined for negative char values.
std::string saveNoticeReason(const std::string& problem) {
    std::string text = problem;
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (!text.empty() && text.back() != '.') text.push_back('.');
    return text;
}

void SaveNotice::start() {
    startedAt_ = time().unscaledTime;
}

void SaveNotice::update() {
    if (!saver || !panel || !title || !reason || !hint) return;
    const std::string& problem = saver->saveProblem();
    // Unscaled time lets the 12 seconds run out even while game time is frozen. A save problem has
    // no such limit: it shows for as long as its string is non-empty.
    const bool boardLost =
        !saver->boardLost().empty() && time().unscaledTime - startedAt_ < kBoardLostSeconds;
    const bool show = !problem.empty() || boardLost;
    if (panel->activeSelf() != show) panel->setActive(show);
    if (!show) return;
    // A save that fails matters more than how the session began.
    if (!problem.empty()) {
        title->setText("Progress is not being saved");
        reason->setText(saveNoticeReason(problem));
        // A board that may not save at all this session (its store could not be read) does not retry.
        hint->setText(saver->loaded()
                          ? "Your last save is kept. The game tries again every minute."
                          : "Your saved progress is kept. Start the game again to play on with it.");
    } else {
        title->setText("A fresh board was started");
        reason->setText(saveNoticeReason(saver->boardLost()));
        hint->setText("Your level, currency and collection are kept.");
    }
}

SaveNotice& buildSaveNotice(Scene& scene, SaveManagerScript& saver) {
    GameObject& panel = addPanel(scene, "SaveNoticePanel", kNotice, {0.35f, 0.04f, 0.05f, 0.92f});
    auto& notice = saver.gameObject().addComponent<SaveNotice>();
    notice.saver = &saver;
    notice.panel = &panel;
    // The labels are children of the panel, so toggling the panel hides them too. They start empty
    // because update fills them whenever the notice shows.
    notice.title = &addLabel(scene, "SaveNoticeTitle", "", {60, 1450, 960, 50}, 44, &panel, TextAlign::Center,
                             {1, 0.82f, 0.45f, 1});
    notice.reason = &addLabel(scene, "SaveNoticeReason", "", {60, 1502, 960, 44}, 34, &panel);
    notice.hint = &addLabel(scene, "SaveNoticeHint", "", {60, 1548, 960, 40}, 30, &panel, TextAlign::Center,
                            {0.9f, 0.9f, 0.9f, 1});
    panel.setActive(false);
    return notice;
}

}  // namespace cp
