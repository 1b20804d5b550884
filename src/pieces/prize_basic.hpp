/*
 * Holds a prize's values, sounds and effects. The collector reads pointValue, xPValue and
 * collectEffect on a catch, and the side pits use looseEffect on a loss.
 */
#pragma once
// The component of every prize piece: gems, Type A pieces, miner and staker parts.

#include "platform/audio.hpp"
#include "platform/scene.hpp"

namespace cp {

class AudioManager;
class GameManagerScript;

class PrizeBasicScript : public Component {
  public:
    int pointValue = 0;
    int xPValue = 0;
    ClipRef dropSound;
    ClipRef collectSound;
    ClipRef looseSound;
    TemplateRef dropEffect;
    TemplateRef collectEffect;
    TemplateRef looseEffect;
    // Set before awake, it suppresses the drop effect.
    bool loaded = false;

    void awake() override;
    void start() override;
    void onContact(GameObject& other) override;

    int GetPointValue() const { return pointValue; }
    int GetxpValue() const { return xPValue; }

    // Cleared by the first contact that plays dropSound, so later bumps on the board stay silent.
    bool dropSoundMustPlay = true;

  private:
    Routine DestroyAfterXXseconds(float waitTime);
    GameObject* thisPrize = nullptr;
    AudioSource* _audio = nullptr;
    AudioManager* audioManager = nullptr;
    GameManagerScript* manager = nullptr;
};

}  // namespace cp
