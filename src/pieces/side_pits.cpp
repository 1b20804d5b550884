/*
 * Removes pieces that touch a side pit, counting each one and playing its loss effect at the spot.
 * Ids already counted in the current frame are remembered, so a piece reported several times in
 * one frame counts once.
 */
#include "pieces/side_pits.hpp"

#include <algorithm>

#include "core/scene_contract.hpp"
#include "pieces/coin_standard.hpp"
#include "pieces/effects_at.hpp"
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
    // The list covers a single frame only; clearing it here keeps the search below short.
    if (countedFrame_ != time().frameCount) {
        countedFrame_ = time().frameCount;
        countedThisFrame_.clear();
    }
    if (std::find(countedThisFrame_.begin(), countedThisFrame_.end(), p.id()) == countedThisFrame_.end()) {
        countedThisFrame_.push_back(p.id());
        ++piecesLost_;
        // The loss shows where the piece fell, once, not somewhere on the board.
        if (auto* c = p.getComponent<CoinStandardScript>(); c && c->looseEffect)
            playEffectAt(scene(), c->looseEffect, p.position());
        if (auto* q = p.getComponent<PrizeBasicScript>(); q && q->looseEffect)
            playEffectAt(scene(), q->looseEffect, p.position());
    }
    // Stands outside the check, so a repeated contact still asks for removal but adds no count or
    // effect.
    scene().destroy(p);
}

}  // namespace cp
