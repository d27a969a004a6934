#ifndef OSL_SCAN_H_
#define OSL_SCAN_H_

// Calibration runs of the active file and of the ADC-path table. Each blocks for its whole
// scan, shows its progress on screen line 100 and returns 1 on success, 0 on failure.

// Measure one standard at every grid frequency into the active file; each runs once
// per clear of the file.
int OSL_ScanShort(void);
int OSL_ScanLoad(void);
int OSL_ScanOpen(void);
// Rewrites the three scans of the active file as error terms and marks it valid.
int OSL_Calculate(void);
// With the jumper in its calibration position: gain and phase of path Q against path I.
int OSL_ScanADCCorrection(void);

#endif
