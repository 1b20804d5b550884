#pragma once
// The game's sound clips, synthesised in code: the same samples on every run.

#include "platform/audio.hpp"

namespace cp {

struct GameSounds {
    ClipRef coinDrop;          // a coin lands: a short metallic clink
    ClipRef coinCollect;       // a coin is collected: a bright two-note chime
    ClipRef prizeCollect;      // a prize is collected: a rising arpeggio
    ClipRef prizeCoinCollect;  // a special coin is collected: a chime with a shimmer
    ClipRef coinLoss;          // a coin falls off a side: a falling blip
    ClipRef prizeLoss;         // a prize falls off a side: two falling notes
    ClipRef bigCoinDrop;       // the big coin lands: a heavy thud with a clang
    ClipRef wallUp;            // the side walls rise: a rising rumble
    ClipRef wallDown;          // the side walls sink: a falling rumble
    ClipRef tapEmpty;          // a tap with no coin or no tap action left: a dull click
    ClipRef explosion;         // a blast: a boom
};

/// Builds every clip at 44.1 kHz, mono, with its length set.
GameSounds makeGameSounds();

}  // namespace cp
