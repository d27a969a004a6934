#include "osl_scan.h"

#include <stddef.h>
#include <string.h>

#include <complex>

#include "stm32f10x.h"
#include "dsp/dsp.h"
#include "lcd/font.h"
#include "osl_cal.h"
#include "si5351/gen.h"

static const int SCAN_NMEAS = 15;
static const int SCAN_GUARD = 1024;
static const uint32_t RECORD_BYTES = 32;
static const uint32_t FILE_BYTES = 16 * 2048;
static const uint32_t PAGE_BYTES = 2048;
static const uint32_t STATE_OFFSET = 24;
static const int PROGRESS_Y = 100;

static uint32_t FloatBits(float v)
{
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Clears the flags first, as every program operation of the module does.
static FLASH_Status ProgramWord(uint32_t address, uint32_t data)
{
    FLASH_ClearFlag(OSL_FLASH_FLAGS);
    return FLASH_ProgramWord(address, data);
}

// The end of every failing operation: the bank locked again, what was written stays.
static int Fail(void)
{
    FLASH_LockBank1();
    return 0;
}

static uint32_t FileState(uint32_t file) { return ((const S_OSLTEMP*)(uintptr_t)file)->state; }

// ---- The three standards ---------------------------------------------------------------

static int ScanStandard(uint32_t fieldOffset, uint32_t stateMask, uint32_t marker)
{
    if (OSL_GetSelected() < 0)
        return 0;
    const uint32_t file = oslFile[OSL_GetSelected()];
    if ((FileState(file) & stateMask) == 0)
        return 0;

    FLASH_UnlockBank1();
    for (int idx = 0; idx < SCAN_GUARD; idx++)
    {
        const uint32_t f = GetCalFreqByIdx(idx);
        if (f == 0)
            break;
        // The first measurement after the synthesizer comes up is not trusted.
        if (idx == 0)
            DSP_Measure(f, 1, 0, SCAN_NMEAS);
        FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, PROGRESS_Y);
        FONT_Print(FONT_FRANBIG, LCD_PURPLE, LCD_BLACK, 0, PROGRESS_Y, "%d kHz", (int)(f / 1000));
        DSP_Measure(f, 1, 0, SCAN_NMEAS);
        const COMPLEX G = OSL_GFromZ(DSP_MeasuredRawZ());
        const uint32_t slot = file + RECORD_BYTES * (uint32_t)idx + fieldOffset;
        if (ProgramWord(slot, FloatBits(G.re)) != FLASH_COMPLETE ||
            ProgramWord(slot + 4, FloatBits(G.im)) != FLASH_COMPLETE)
            return Fail();
    }
    GEN_SetMeasurementFreq(0);
    // Only the first marker after a clear sticks on this flash; the rest fail, harmlessly.
    (void)ProgramWord(file + STATE_OFFSET, marker);
    FLASH_LockBank1();
    return 1;
}

int OSL_ScanShort(void) { return ScanStandard(offsetof(S_OSLTEMP, gshort), 1, 0xFFFFFFFEu); }
int OSL_ScanLoad(void) { return ScanStandard(offsetof(S_OSLTEMP, gload), 2, 0xFFFFFFFDu); }
int OSL_ScanOpen(void) { return ScanStandard(offsetof(S_OSLTEMP, gopen), 4, 0xFFFFFFFBu); }

// ---- Error terms -----------------------------------------------------------------------

typedef std::complex<float> CF;

static CF C(const COMPLEX& c) { return CF(c.re, c.im); }

// Rule of Sarrus, products left to right and summed in a fixed order.
static COMPLEX Determinant3(const COMPLEX& a, const COMPLEX& b, const COMPLEX& c, const COMPLEX& m,
                           const COMPLEX& n, const COMPLEX& k, const COMPLEX& u, const COMPLEX& v,
                           const COMPLEX& w)
{
    const CF d = C(a) * C(n) * C(w) + C(b) * C(k) * C(u) + C(m) * C(v) * C(c) - C(c) * C(n) * C(u) -
                 C(b) * C(m) * C(w) - C(a) * C(k) * C(v);
    COMPLEX r = {d.real(), d.imag()};
    return r;
}

static COMPLEX Quotient(const COMPLEX& num, const COMPLEX& den)
{
    const CF q = C(num) / C(den);
    COMPLEX r = {q.real(), q.imag()};
    return r;
}

static void CramersRule(const COMPLEX& a11, const COMPLEX& a12, const COMPLEX& a13, const COMPLEX& b1,
                        const COMPLEX& a21, const COMPLEX& a22, const COMPLEX& a23, const COMPLEX& b2,
                        const COMPLEX& a31, const COMPLEX& a32, const COMPLEX& a33, const COMPLEX& b3,
                        const COMPLEX& div, COMPLEX* pResult)
{
    pResult[0] = Quotient(Determinant3(b1, a12, a13, b2, a22, a23, b3, a32, a33), div);
    pResult[1] = Quotient(Determinant3(a11, b1, a13, a21, b2, a23, a31, b3, a33), div);
    pResult[2] = Quotient(Determinant3(a11, a12, b1, a21, a22, b2, a31, a32, b3), div);
}

static COMPLEX Times(const COMPLEX& x, const COMPLEX& y)
{
    const CF p = C(x) * C(y);
    COMPLEX r = {p.real(), p.imag()};
    return r;
}

static COMPLEX Negated(const COMPLEX& x)
{
    COMPLEX r = {-x.re, -x.im};
    return r;
}

// The least spread of the three readings, in reflection, that determines the error terms:
// far below what any two real standards give through the bridge, far above the noise of
// the same load read three times.
static const float MIN_READING_SPREAD = 0.01f;

// The system's determinant is the readings' pairwise differences weighted by products of
// the ideal values: Gs Gl (Ml - Ms) + Gl Go (Mo - Ml) + Go Gs (Ms - Mo). It must not be
// negligible against those weights, as when one load stood in for all three standards.
// The comparison also fails for NaN readings.
static bool Determined(const COMPLEX& div)
{
    const float weights = std::abs(C(gammaShort) * C(gammaLoad)) + std::abs(C(gammaLoad) * C(gammaOpen)) +
                          std::abs(C(gammaOpen) * C(gammaShort));
    return std::abs(C(div)) >= MIN_READING_SPREAD * weights;
}

// Error terms of one slot from its raw record, by rows e00 + Ga Gm e11 - Ga de = Gm; false
// when the readings do not determine them.
static bool ErrorTerms(const S_OSLTEMP& raw, S_OSLDATA* pTerms)
{
    static const COMPLEX one = {1.0f, 0.0f};
    const COMPLEX a12 = Times(gammaShort, raw.gshort), a13 = Negated(gammaShort);
    const COMPLEX a22 = Times(gammaLoad, raw.gload), a23 = Negated(gammaLoad);
    const COMPLEX a32 = Times(gammaOpen, raw.gopen), a33 = Negated(gammaOpen);
    const COMPLEX div = Determinant3(one, a12, a13, one, a22, a23, one, a32, a33);
    if (!Determined(div))
        return false;
    COMPLEX result[3];
    CramersRule(one, a12, a13, raw.gshort, one, a22, a23, raw.gload, one, a32, a33, raw.gopen, div, result);
    const S_OSLDATA osldata = {result[0], result[1], result[2], 0xFFFFFFFFu, 0xFFFFFFFFu};
    *pTerms = osldata;
    return true;
}

int OSL_Calculate(void)
{
    if (OSL_GetSelected() < 0)
        return 0;
    const uint32_t file = oslFile[OSL_GetSelected()];
    // Refused before anything is erased, so the scans stay as they were measured.
    S_OSLDATA osldata;
    for (int idx = 0; idx < OSL_TOTAL_ENTRIES; idx++)
    {
        if (!ErrorTerms(((const S_OSLTEMP*)(uintptr_t)file)[idx], &osldata))
            return 0;
    }
    const S_OSLTEMP* raw = (const S_OSLTEMP*)flashTmpBuf;
    const uint32_t recordsPerPage = PAGE_BYTES / RECORD_BYTES;
    FLASH_UnlockBank1();
    int countEntries = 0;
    // Each page's raw records live only in RAM while the page is erased and rewritten.
    for (uint32_t pgaddr = file; pgaddr < file + FILE_BYTES && countEntries < OSL_TOTAL_ENTRIES;
         pgaddr += PAGE_BYTES)
    {
        memcpy(flashTmpBuf, (const void*)(uintptr_t)pgaddr, PAGE_BYTES);
        FLASH_ClearFlag(OSL_FLASH_FLAGS);
        if (FLASH_ErasePage(pgaddr) != FLASH_COMPLETE)
            return Fail();
        for (uint32_t recidx = 0; recidx < recordsPerPage && countEntries < OSL_TOTAL_ENTRIES; recidx++)
        {
            (void)ErrorTerms(raw[recidx], &osldata); // the same readings passed the check above
            if (!osldata.StoreToFlash(pgaddr + RECORD_BYTES * recidx))
                return Fail();
            countEntries++;
        }
    }
    const FLASH_Status status = ProgramWord(file + STATE_OFFSET, OSL_FILE_VALID);
    FLASH_LockBank1();
    return status == FLASH_COMPLETE ? 1 : 0;
}

// ---- ADC paths -------------------------------------------------------------------------

static const uint32_t ADC_SCAN_FIRST = 100000;
static const uint32_t ADC_SCAN_STEP = 100000;
static const uint32_t ADC_SCAN_GAP = 55100000;
static const uint32_t ADC_SCAN_UPPER = 143000000;
static const uint32_t ADC_SCAN_LAST = 148000000;

static uint32_t PageOf(uint32_t table, int page) { return table + PAGE_BYTES * (uint32_t)page; }

// The marks' page is erased and the scan marked begun before any entry's page is touched,
// so a power cut at any step leaves either the old table whole or one that is not used.
int OSL_ScanADCCorrection(void)
{
    const uint32_t table = (uint32_t)(uintptr_t)s_errCorr;
    FLASH_UnlockBank1();
    FLASH_ClearFlag(OSL_FLASH_FLAGS);
    if (FLASH_ErasePage(PageOf(table, ADC_MARK_PAGE)) != FLASH_COMPLETE ||
        ProgramWord((uint32_t)(uintptr_t)adcScanBegun, ADC_MARK_WRITTEN) != FLASH_COMPLETE)
        return Fail();
    for (int page = 0; page < ADC_MARK_PAGE; page++)
    {
        if (FLASH_ErasePage(PageOf(table, page)) != FLASH_COMPLETE)
            return Fail();
    }
    for (uint32_t fhz = ADC_SCAN_FIRST; fhz <= ADC_SCAN_LAST;)
    {
        const int idx = GetIndexForFreq(fhz);
        FONT_ClearLine(FONT_FRANBIG, LCD_BLACK, PROGRESS_Y);
        FONT_Print(FONT_FRANBIG, LCD_GREEN, LCD_BLACK, 0, PROGRESS_Y, "%d of %d (%d kHz)", idx, OSL_TOTAL_ENTRIES,
                   (int)(fhz / 1000));
        DSP_Measure(fhz, 0, 0, SCAN_NMEAS);
        const float mag0 = 1.0f / DSP_MeasuredDiff();
        const float phase0 = DSP_MeasuredPhase();
        const uint32_t entry = table + sizeof(OSL_ERRCORR) * (uint32_t)idx;
        if (ProgramWord(entry, FloatBits(mag0)) != FLASH_COMPLETE ||
            ProgramWord(entry + 4, FloatBits(phase0)) != FLASH_COMPLETE)
            return Fail();
        fhz += ADC_SCAN_STEP;
        if (fhz == ADC_SCAN_GAP)
            fhz = ADC_SCAN_UPPER;
    }
    if (ProgramWord((uint32_t)(uintptr_t)adcScanComplete, ADC_MARK_WRITTEN) != FLASH_COMPLETE)
        return Fail();
    GEN_SetMeasurementFreq(0);
    FLASH_LockBank1();
    return 1;
}
