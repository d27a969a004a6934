#ifndef PANVSWR2_H_
#define PANVSWR2_H_

// The panoramic window: sweeps 250 points from the start frequency F1 over the chosen
// span and shows them as a VSWR graph, an R/X graph or a Smith chart with a cursor.
// Returns when the user taps the next-window region.
void PANVSWR2_Proc(void);

#endif
