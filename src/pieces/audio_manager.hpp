#pragma once
// Holds the shared sound clips that coins and prizes play on the sound source beside it.

#include "platform/audio.hpp"
#include "platform/scene.hpp"

namespace cp {

class AudioManager : public Component {
  public:
    ClipRef dropSound;
    ClipRef collectSound;
    ClipRef prizeCollectSound;
    ClipRef prizeCoinCollectSound;
    ClipRef prizeLooseSound;
    ClipRef coinLooseSound;
    ClipRef Explosion;
    ClipRef BitcoinDrop;
};

}  // namespace cp
