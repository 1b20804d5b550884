#pragma once
// The board's word on the player's progress: that it is not being saved, with the reason in the
// player's words, from the first save that fails until one succeeds; and, for a while after the
// start, that a returning player's board was gone and a fresh one was started.

#include <string>

#include "platform/gui.hpp"
#include "platform/scene.hpp"

namespace cp {

class SaveManagerScript;

class SaveNotice : public Component {
  public:
    /// Seconds the word about a lost board stays.
    static constexpr double kBoardLostSeconds = 12;

    SaveManagerScript* saver = nullptr;
    GameObject* panel = nullptr;
    Label* title = nullptr;
    Label* reason = nullptr;
    Label* hint = nullptr;

    void start() override;
    void update() override;

  private:
    double startedAt_ = 0;
};

/// "The disk is full." from "the disk is full".
std::string saveNoticeReason(const std::string& problem);

/// Builds the notice, hidden, over the lower board; its component sits on `saver`'s object, which
/// stays active while the notice is hidden.
SaveNotice& buildSaveNotice(Scene& scene, SaveManagerScript& saver);

}  // namespace cp
