/*
 * Carries the data of one coin and reacts to its contacts. On a catch the collector reads
 * pointValue, GetxpValue and GetBitcoinValue from it and plays collectEffect; the side pits play
 * looseEffect when the coin is lost.
 */
#pragma once
// The component of every coin piece: its values, its physics set-up and its sounds.

#include "platform/audio.hpp"
#include "platform/scene.hpp"

namespace cp {

class AudioManager;
class Inventory;
class GameManagerScript;
class Rigidbody;

class CoinStandardScript : public Component {
  public:
    float bitcoinValue = 0;
    int pointValue = 0;
    int xPValue = 0;
    ClipRef dropSound;
    ClipRef collectSound;
    ClipRef prizeCoin;
    ClipRef prize;
    ClipRef looseSound;
    ClipRef bitcoinDropSound;
    TemplateRef dropEffect;
    TemplateRef collectEffect;
    TemplateRef looseEffect;
    bool loaded = false;
    int coinType = 0;

    void awake() override;
    void start() override;
    void onContact(GameObject& other) override;

    int GetPointValue() const { return pointValue; }
    int GetxpValue() const;
    // The collector passes the coin's own coinType and adds the result to the inventory's
    // bitcoins.
    float GetBitcoinValue(int coin) const;
    Routine DestroyAfterXXseconds(float waitTime);

    bool dropSoundMustPlay = true;

  private:
    GameObject* thisCoin = nullptr;
    AudioManager* audioManager = nullptr;
    AudioSource* _audio = nullptr;
    Inventory* inventory = nullptr;
    GameManagerScript* manager = nullptr;
};

}  // namespace cp
