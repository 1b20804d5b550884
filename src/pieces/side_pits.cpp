/*
 * Counts each piece that touches the pit, plays its loss effect through the game manager on the
 * hub, and removes it. The list of ids seen in the current frame keeps repeated contacts from
 * counting twice.
 */
#include "pieces/side_pits.hpp"

#include <algorithm>

#include "core/game_manager.hpp"
#include "core/scene_contract.hpp"
#include "pieces/coin_standard.hpp"
#include "pieces/prize_basic.hpp"
#include "platform/engine.hpp"
#include "platform/physics.hpp"

namespace cp {

void CoinDestroyerScript::awake() {
    thisDestroyer = &gameObject();
    thisDestroyer->setTag(std::string(contract::kDestroyer));
    if (auto* c = thisDestroyer->getComponent<Collider>())
        c->setTrigger(false);
    else
        thisDestroyer->addComponent<Collider>(ColliderShape::Box, Vec3{1, 1, 1});
}

void CoinDestroyerScript::onContact(GameObject& p) {
    // The list holds for one frame only; the first contact of a later frame empties it.
    if (countedFrame_ != time().frameCount) {
        countedFrame_ = time().frameCount;
        countedThisFrame_.clear();
    }
    if (std::find(countedThisFrame_.begin(), countedThisFrame_.end(), p.id()) == countedThisFrame_.end()) {
        countedThisFrame_.push_back(p.id());
        ++piecesLost_;
        // The loss plays once a piece, in the effect zone as the rules have it.
        if (auto* hub = contract::onHub<GameManagerScript>(scene())) {
            if (auto* c = p.getComponent<CoinStandardScript>(); c && c->looseEffect)
                hub->CreateEffect(c->looseEffect);
            if (auto* q = p.getComponent<PrizeBasicScript>(); q && q->looseEffect)
                hub->CreateEffect(q->looseEffect);
        }
    }
    // Outside the check: a piece already counted in this frame is still sent for removal.
    scene().destroy(p);
}

}  // namespace cp
