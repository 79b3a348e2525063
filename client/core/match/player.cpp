#include "client/core/match/player.hpp"

namespace client {

Player::Player(const bool me, const client::Position& start) : me_(me), startPosition_(start), position_(start) {}

// Both players stand on the map's own grid: the camera already keeps the
// local player's row in the middle of the view, so pinning its sprite there
// as well would draw it off the row it stands on.
ScreenPoint Player::ScreenPosition(const Camera& camera) const {
    return ScreenPoint{ToPixel(position_.X) - camera.X - CellSize / 2, ToPixel(position_.Y) - camera.Y - CellSize / 2};
}

bool Player::StartTeleport(const float x, const float y) {
    if (teleporting_ || teleportCooldown_ > 0 || !alive_ || !OnMap(client::Position{x, y})) return false;
    teleporting_ = true;
    teleportCooldown_ = TeleportCooldown;
    teleportPosition_ = {x, y};
    teleportRectW_ = 1;
    teleportRectH_ = 1;
    teleportAlpha_ = FlashAlpha;
    return true;
}

bool Player::StartStep(bool PlayerDirection::*const key, const float x, const float y) {
    if (teleporting_ || direction_.*key) return false;
    direction_.*key = true;
    return StartTeleport(x, y);
}

bool Player::Update(const float deltaTime) {
    if (Flashing()) flashStep(deltaTime);
    if (teleportCooldown_ > 0) teleportCooldown_ -= deltaTime;
    return me_ && !alive_ && respawnStep(deltaTime);
}

void Player::flashStep(const float deltaTime) {
    const float growth = FlashRate * deltaTime;
    const bool atTarget = position_ == teleportPosition_;
    if (teleportAlpha_ <= 0) {
        if (teleporting_ && !atTarget) {
            // The first flash is spent: the jump, and the second flash begins.
            position_ = teleportPosition_;
            teleportRectW_ = 1;
            teleportRectH_ = 1;
            teleportAlpha_ = FlashAlpha;
        } else if (teleporting_) {
            teleporting_ = false;
        }
        return;
    }
    if (teleportRect_.W < CellSize) {
        teleportRectW_ += growth;
        teleportRectH_ += growth;
        return;
    }
    // Fading: the sprite is hidden before the jump and in a death flash, and
    // shows through the square that fades after the jump.
    drawTexture_ = teleporting_ && atTarget;
    teleportAlpha_ -= growth;
}

bool Player::respawnStep(const float deltaTime) {
    respawnTime_ -= deltaTime;
    if (respawnTime_ > 0) return false;
    Respawn(startPosition_);
    return true;
}

void Player::TakeDamage(const std::int64_t amount, const LinkPtr& client) {
    health_ = rules::SubtractSaturating(health_, amount);
    if (!me_) {
        // The opponent's own client decides its death and reports it.
        Send(client, protocol::MsgDamage, protocol::MessagePlayerDamage{amount});
        return;
    }
    if (health_ > 0) return;
    Die();
    Send(client, protocol::MsgKilled);
    if (OnPlayerDie) OnPlayerDie();
}

void Player::Die() {
    health_ = 0;
    alive_ = false;
    dying_ = true;
    teleportRectW_ = 1;
    teleportRectH_ = 1;
    teleportAlpha_ = FlashAlpha;
    respawnTime_ = RespawnDelay;
}

void Player::Respawn(const client::Position& at) {
    health_ = FullHealth;
    alive_ = true;
    drawTexture_ = true;
    position_ = at;
}

void Player::Settle() {
    if (teleporting_) position_ = teleportPosition_;
    teleporting_ = false;
    teleportCooldown_ = 0;
    teleportAlpha_ = 0;
    drawTexture_ = alive_;
}

void Player::updateTeleportRect(const Camera& camera) {
    teleportRect_ = nextTeleportRect(camera);
}

// Centred by the size the square had when it was last placed.
Rect Player::nextTeleportRect(const Camera& camera) const {
    const ScreenPoint screen = ScreenPosition(camera);
    return Rect{screen.X + CellSize / 2 - teleportRect_.W / 2, screen.Y + CellSize / 2 - teleportRect_.H / 2,
                ToPixel(teleportRectW_), ToPixel(teleportRectH_)};
}

Rect Player::DrawnArea(const Camera& camera) const {
    const ScreenPoint screen = ScreenPosition(camera);
    Rect area{screen.X, screen.Y, CellSize, CellSize};
    if (Flashing()) area = Union(area, teleportRect_);
    return area;
}

void Player::PlaceFlash(const Camera& camera) {
    if (Flashing()) updateTeleportRect(camera);
}

std::int32_t Player::HealthBarWidth() const {
    return ToPixel(static_cast<float>(health_) / FullHealth * HealthBarFullWidth);
}

}  // namespace client
