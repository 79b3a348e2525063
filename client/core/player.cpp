#include "client/core/player.hpp"

#include <limits>

#include "protocol/log.hpp"

namespace client {
namespace {

// Health moves by amounts a peer chooses: it stops at the ends of its range
// rather than overflow.
std::int64_t SubtractSaturating(const std::int64_t value, const std::int64_t amount) {
    std::int64_t result = 0;
    if (__builtin_sub_overflow(value, amount, &result)) {
        return amount > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    return result;
}

}  // namespace

Player::Player(const bool me_) : me(me_) {}

ScreenPoint Player::ScreenPosition(const Camera& camera) const {
    ScreenPoint point{ToPixel(Position.X) - camera.X - CellSize / 2, ToPixel(Position.Y) - camera.Y - CellSize / 2};
    if (me) {
        // The local player stays in the middle of the canvas while the view
        // touches neither edge of the map on that axis.
        if (camera.X > 0 && camera.X + camera.W < MapSize) point.X = CanvasWidth / 2 - CellSize / 2;
        if (camera.Y > 0 && camera.Y + camera.H < MapSize) point.Y = CanvasHeight / 2 - CellSize / 2;
    }
    return point;
}

bool Player::StartTeleport(const float x, const float y) {
    if (teleporting || teleportCooldown > 0 || !alive || !OnMap(client::Position{x, y})) return false;
    teleporting = true;
    teleportCooldown = TeleportCooldown;
    TeleportPosition = {x, y};
    teleportRectW = 1;
    teleportRectH = 1;
    teleportAlpha = FlashAlpha;
    return true;
}

void Player::Update(const float deltaTime) {
    if (Flashing()) flashStep(deltaTime);
    if (teleportCooldown > 0) teleportCooldown -= deltaTime;
    if (me && !alive) respawnStep(deltaTime);
}

void Player::flashStep(const float deltaTime) {
    const float growth = FlashRate * deltaTime;
    const bool atTarget = Position == TeleportPosition;
    if (teleportAlpha <= 0) {
        if (teleporting && !atTarget) {
            // The first flash is spent: the jump, and the second flash begins.
            Position = TeleportPosition;
            teleportRectW = 1;
            teleportRectH = 1;
            teleportAlpha = FlashAlpha;
        } else if (teleporting) {
            teleporting = false;
        }
        return;
    }
    if (teleportRect.W < CellSize) {
        teleportRectW += growth;
        teleportRectH += growth;
        return;
    }
    // Fading: the sprite is hidden before the jump and in a death flash, and
    // shows through the square that fades after the jump.
    drawTexture = teleporting && atTarget;
    teleportAlpha -= growth;
}

void Player::respawnStep(const float deltaTime) {
    respawnTime -= deltaTime;
    if (respawnTime > 0) return;
    Respawn(StartPosition);
    const protocol::MessagePlayerRespawn record{StartPosition.X, StartPosition.Y};
    logging::Printf(SendRespawnFormat, record);
    Send(client, protocol::MsgRespawn, record);
}

void Player::TakeDamage(const std::int64_t amount, const LinkPtr& link) {
    health = SubtractSaturating(health, amount);
    if (!me) {
        // The opponent's own client decides its death and reports it.
        Send(link, protocol::MsgDamage, protocol::MessagePlayerDamage{amount});
        return;
    }
    if (health > 0) return;
    Die();
    Send(link, protocol::MsgKilled);
    client = link;
    if (OnPlayerDie) OnPlayerDie();
}

void Player::Die() {
    health = 0;
    alive = false;
    dying = true;
    teleportRectW = 1;
    teleportRectH = 1;
    teleportAlpha = FlashAlpha;
    respawnTime = RespawnDelay;
}

void Player::Respawn(const client::Position& at) {
    health = FullHealth;
    alive = true;
    drawTexture = true;
    Position = at;
}

void Player::updateTeleportRect(const Camera& camera) {
    teleportRect = nextTeleportRect(camera);
}

// Centred by the size the square had when it was last placed.
Rect Player::nextTeleportRect(const Camera& camera) const {
    const ScreenPoint screen = ScreenPosition(camera);
    return Rect{screen.X + CellSize / 2 - teleportRect.W / 2, screen.Y + CellSize / 2 - teleportRect.H / 2,
                ToPixel(teleportRectW), ToPixel(teleportRectH)};
}

Rect Player::DrawnArea(const Camera& camera) const {
    const ScreenPoint screen = ScreenPosition(camera);
    Rect area{screen.X, screen.Y, CellSize, CellSize};
    if (Flashing()) area = Union(area, teleportRect);
    return area;
}

void Player::PlaceFlash(const Camera& camera) {
    if (Flashing()) updateTeleportRect(camera);
}

std::int32_t Player::HealthBarWidth() const {
    return ToPixel(static_cast<float>(health) / FullHealth * HealthBarFullWidth);
}

}  // namespace client
