#ifndef OSL_CAL_H_
#define OSL_CAL_H_

#include <stdint.h>

#include "dsp/dsp.h"
#include "lcd/TSC2046.h"

typedef struct
{
    uint8_t bytes[2048];
} _STORAGE_PAGE;

// ADC-path correction of one grid frequency.
typedef struct
{
    float mag0;
    float phase0;
} OSL_ERRCORR;

// Raw reflection coefficients of the three standards, as the scans store them.
typedef struct
{
    COMPLEX gshort;
    COMPLEX gload;
    COMPLEX gopen;
    uint32_t state;
    uint32_t state2;
} S_OSLTEMP;

// The error terms of one grid frequency, as the computation rewrites the same slot.
struct S_OSLDATA
{
    COMPLEX e00;
    COMPLEX e11;
    COMPLEX de;
    uint32_t state;
    uint32_t state2;
    int StoreToFlash(uint32_t address);
};

// The pages of the flash storage section at 0x08020000, in this order.
extern _STORAGE_PAGE (&s_errCorr)[6];
extern _STORAGE_PAGE (&s_oslData0)[16];
extern _STORAGE_PAGE (&s_oslData1)[16];
extern _STORAGE_PAGE (&s_oslData2)[16];
extern _STORAGE_PAGE (&s_TOUCH_cal)[1];

extern const OSL_ERRCORR* const errCorr;
extern const S_OSLDATA* const oslData0;
extern const S_OSLDATA* const oslData1;
extern const S_OSLDATA* const oslData2;
extern const TSCAL_PARAMS* const TOUCH_cal;

void OSL_Select(int index);
int OSL_GetSelected(void);
int OSL_CleanOSL(void);

COMPLEX OSL_GFromZ(COMPLEX Z);
COMPLEX OSL_ZFromG(COMPLEX G);
void OSL_RecalcLoads(void);
COMPLEX OSL_CorrectG(uint32_t fhz, COMPLEX gMeasured);
COMPLEX OSL_CorrectZ(uint32_t fhz, COMPLEX zMeasured);
OSL_ERRCORR OSL_GetADCCorrection(uint32_t fhz);

extern float OSL_RSHORT;
extern const float OSL_RLOAD;
extern float OSL_ROPEN;

// ---- Shared by the calibration module's own operations -----------------------------

#define OSL_TOTAL_ENTRIES 601
#define OSL_FILE_VALID 0xFFFFFFF0u // record 0's state word once the error terms are stored
#define OSL_FLASH_FLAGS 52          // end of operation, programming and protection errors

extern uint32_t oslFile[3];   // base addresses of files A, B and C
extern uint32_t flashTmpBuf[512]; // one flash page, while that page is rewritten
extern COMPLEX gammaShort;
extern const COMPLEX gammaLoad;
extern COMPLEX gammaOpen;

// The ADC-path scan's marks, two words at the start of the table's unused last page: the
// scan has begun, and it has written every entry; each is programmed to 0 when reached, so
// a mark cut short by power loss keeps a set bit. A table with neither mark was written
// before they existed; one begun but not complete is never used.
#define ADC_MARK_PAGE 5
#define ADC_MARK_WRITTEN 0x00000000u
extern const uint32_t* const adcScanBegun;
extern const uint32_t* const adcScanComplete;

uint32_t GetCalFreqByIdx(int idx);
int GetIndexForFreq(uint32_t fhz);
COMPLEX ParabolicInterpolation(COMPLEX y1, COMPLEX y2, COMPLEX y3, float x1, float x2, float x3, float x);

#endif
