#ifndef TOUCHSCREENCALIBRATION_H_
#define TOUCHSCREENCALIBRATION_H_

// Calibrates the touch panel from four corner taps, stores the record and then offers
// a drawing test; never returns.
void TSCAL_Proc2(void);
// A stored record counts when its xmin is a possible reading, 1..4095.
bool TSCAL_IsCalibrated(void);

#endif
