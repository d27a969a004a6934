#ifndef TSC2046_H_
#define TSC2046_H_

#include <stdint.h>

#include "LCD.h"

// The touch calibration record, nine words at the start of the touch page.
typedef struct
{
    uint32_t xmin;
    uint32_t xmax;
    uint32_t ymin;
    uint32_t ymax;
    uint32_t reversed_xy;
    uint32_t invert_x;
    uint32_t invert_y;
    uint32_t xbw;
    uint32_t ybw;
} TSCAL_PARAMS;

void TOUCH_Init(void);
int TOUCH_IsPressed(void);
int TOUCH_Poll(LCDPoint* pCoord);
unsigned int TOUCH_GetRawX(void);
unsigned int TOUCH_GetRawY(void);

#endif
