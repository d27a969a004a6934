#ifndef GENERATOR_H_
#define GENERATOR_H_

// The generator window: a continuous test signal stepped by taps, with the raw readings
// at it; switches the synthesizer off when the lower half of the screen is tapped.
void GENERATOR_Proc(void);

#endif
