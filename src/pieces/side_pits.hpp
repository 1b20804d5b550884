#pragma once
// The side pits: whatever falls off the sides of the board lands on them and is removed, with a loss
// effect where it fell and no credit.

#include <cstdint>
#include <vector>

#include "platform/scene.hpp"

namespace cp {

class CoinDestroyerScript : public Component {
  public:
    void awake() override;
    void onContact(GameObject& other) override;

    /// Pieces removed so far, for reports.
    int piecesLost() const { return piecesLost_; }

  private:
    int piecesLost_ = 0;
    // Pieces counted in this frame: the piece's own handler may have marked it on the same contact.
    std::vector<ObjectId> countedThisFrame_;
    std::uint64_t countedFrame_ = 0;
    GameObject* thisDestroyer = nullptr;
};

}  // namespace cp
