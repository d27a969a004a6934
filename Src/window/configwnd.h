#ifndef CONFIGWND_H_
#define CONFIGWND_H_

// The configuration window, shown once after start-up: calibration file, crystal
// correction, OSL and hardware calibration. Returns when Exit was tapped and released.
void CONFIG_Proc(void);

#endif
