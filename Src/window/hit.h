#ifndef HIT_H_
#define HIT_H_

#include <stdint.h>

// One touch-sensitive rectangle of a window; all four edges are inclusive.
typedef struct
{
    uint32_t x1;
    uint32_t y1;
    uint32_t x2;
    uint32_t y2;
    void (*HitCallback)(void);
} HitRect;

// A table ends with a row whose x1 is HIT_END.
#define HIT_END 0xFFFFFFFFu
#define HITEND {HIT_END, 0, HIT_END, 0, 0}

// Runs the action of the first rectangle of r containing (x, y); true when one did,
// even if it has no action.
bool HitTest(const HitRect* r, uint32_t x, uint32_t y);

#endif
