/*
 * Walks a window's table from the top until a row matches or the end mark stops it.
 */
#include "hit.h"

bool HitTest(const HitRect* r, uint32_t x, uint32_t y)
{
    for (; r->x1 != HIT_END; r++)
    {
        if (x >= r->x1 && x <= r->x2 && y >= r->y1 && y <= r->y2)
        {
            if (r->HitCallback)
                r->HitCallback();
            return true;
        }
    }
    return false;
}
