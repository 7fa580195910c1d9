/*
 * Starts playback into this object's owner record, and on destruction waits until the player has
 * closed.
 */
#include "app/playback_link.h"

namespace tonvale {

PlaybackLink::~PlaybackLink() {
    if (!player_closed()) {
        player_request_stop();
        player_wait_closed();
    }
}

int PlaybackLink::start(const QString& path) { return player_start(owner_, path.toStdString()); }

}  // namespace tonvale
