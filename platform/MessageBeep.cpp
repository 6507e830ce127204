/*
 * Rejects every type but 0, which it passes to BellPlayer.
 */
#include "platform/MessageBeep.h"

#include "platform/BellPlayer.h"

BOOL MessageBeep(UINT type) {
    if (type != 0)
        return FALSE;
    BellPlayer::Instance().Ring();
    return TRUE;
}
