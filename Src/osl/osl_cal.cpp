/*
 * Holds the calibration data in flash and applies it to measurements. An impedance given to
 * OSL_CorrectZ becomes a reflection coefficient, is corrected with error terms interpolated from
 * the file chosen by OSL_Select, and becomes an impedance again; with no file selected, or one not
 * yet computed, the reflection passes through unchanged. Gain and phase errors of the ADC paths
 * sit in a separate table, read at the nearest grid frequency. Both tables number their entries by
 * one grid that joins two bands with no gap in the indexes, so the scans that write them must use
 * the same numbering.
 */
#include "osl_cal.h"

#include <math.h>
#include <string.h>

#include <complex>

#include "bands.h"
#include "stm32f10x.h"

// ---- Flash storage ------------------------------------------------------------------

// One object, so that the areas keep their order and addresses inside the section.
struct FlashStorage
{
    // The table needs 601 entries of 8 bytes, 4808 in all, so it ends in the third page and leaves
    // page ADC_MARK_PAGE free for the scan marks.
    _STORAGE_PAGE errCorr[6];
    // A file needs 601 records of 32 bytes, 19232 in all, which fits the 32768 bytes of 16 pages.
    _STORAGE_PAGE oslData0[16];
    _STORAGE_PAGE oslData1[16];
    _STORAGE_PAGE oslData2[16];
    _STORAGE_PAGE touchCal[1];
};

// Flash is erased in whole 2048-byte pages, so the alignment keeps an erase of one area from
// reaching into its neighbour.
static FlashStorage s_storage __attribute__((section("__flashstorage"), aligned(2048)));

_STORAGE_PAGE (&s_errCorr)[6] = s_storage.errCorr;
_STORAGE_PAGE (&s_oslData0)[16] = s_storage.oslData0;
_STORAGE_PAGE (&s_oslData1)[16] = s_storage.oslData1;
_STORAGE_PAGE (&s_oslData2)[16] = s_storage.oslData2;
_STORAGE_PAGE (&s_TOUCH_cal)[1] = s_storage.touchCal;

const OSL_ERRCORR* const errCorr = (const OSL_ERRCORR*)s_storage.errCorr;
const S_OSLDATA* const oslData0 = (const S_OSLDATA*)s_storage.oslData0;
const S_OSLDATA* const oslData1 = (const S_OSLDATA*)s_storage.oslData1;
const S_OSLDATA* const oslData2 = (const S_OSLDATA*)s_storage.oslData2;
const TSCAL_PARAMS* const TOUCH_cal = (const TSCAL_PARAMS*)s_storage.touchCal;
const uint32_t* const adcScanBegun = (const uint32_t*)s_storage.errCorr[ADC_MARK_PAGE].bytes;
const uint32_t* const adcScanComplete = adcScanBegun + 1;

uint32_t oslFile[3] = {
    (uint32_t)(uintptr_t)s_storage.oslData0,
    (uint32_t)(uintptr_t)s_storage.oslData1,
    (uint32_t)(uintptr_t)s_storage.oslData2,
};

// OSL_Calculate reads this buffer as raw records; word elements give their floats the alignment
// they need.
uint32_t flashTmpBuf[512];

static const int OSL_FILE_PAGES = 16;
static const uint32_t FLASH_PAGE_BYTES = 2048;

// ---- Frequency grid -----------------------------------------------------------------

static const uint32_t GRID_STEP = BAND_GRID_STEP_HZ;
static const uint32_t LOW_BAND_MAX = BAND_LOW_MAX_HZ;
static const uint32_t HIGH_BAND_MIN = BAND_HIGH_MIN_HZ;
static const uint32_t HIGH_BAND_MAX = BAND_HIGH_MAX_HZ;
// With a 100 kHz step and a low band ending at 55 MHz this is 549. The high band then starts at
// index 550, and its 51 points from 143 to 148 MHz bring the total to 601.
static const int last_i_band = (int)(LOW_BAND_MAX / GRID_STEP) - 1;
static const int offset143 = last_i_band + 1;

// Returns 0 for an index outside the grid; ScanStandard relies on that to end its loop.
uint32_t GetCalFreqByIdx(int idx)
{
    if (idx < 0)
        return 0;
    if (idx <= last_i_band)
        return (uint32_t)(idx + 1) * GRID_STEP;
    const uint32_t f = (uint32_t)(idx - offset143) * GRID_STEP + HIGH_BAND_MIN;
    return f > HIGH_BAND_MAX ? 0 : f;
}

// Rounds to the nearest grid point, unlike OSL_CorrectG, which rounds down: 14.16 MHz gives 141,
// the entry for 14.2 MHz. Frequencies outside both bands give -1, which must not be used as an
// index.
int GetIndexForFreq(uint32_t fhz)
{
    if (fhz < GRID_STEP)
        return -1;
    if (fhz <= LOW_BAND_MAX)
        return (int)roundf((float)fhz / 100000.0f) - 1;
    if (fhz < HIGH_BAND_MIN || fhz > HIGH_BAND_MAX)
        return -1;
    return (int)roundf((float)(fhz - HIGH_BAND_MIN) / 100000.0f) + offset143;
}

static bool InGridBands(uint32_t fhz)
{
    return (fhz >= BAND_LOW_MIN_HZ && fhz <= LOW_BAND_MAX) || (fhz >= HIGH_BAND_MIN && fhz <= HIGH_BAND_MAX);
}

// ---- File selection and clearing ------------------------------------------------------

static int oslSelected = -1;

// The unsigned cast turns negative numbers into huge ones, so one comparison rejects both ends; a
// rejected index deselects the current file.
void OSL_Select(int index) { oslSelected = (unsigned)index < 3u ? index : -1; }

int OSL_GetSelected(void) { return (unsigned)oslSelected < 3u ? oslSelected : -1; }

// Erased words read as all ones, which sets the state bits that each scan of a standard requires.
// Page 0 goes first, so once it is erased the file no longer counts as valid, even if a later page
// fails.
int OSL_CleanOSL(void)
{
    if (OSL_GetSelected() < 0)
        return 0;
    FLASH_UnlockBank1();
    for (int page = 0; page < OSL_FILE_PAGES; page++)
    {
        // A marker write that failed by design leaves its error flag set for the next caller.
        FLASH_ClearFlag(OSL_FLASH_FLAGS);
        if (FLASH_ErasePage(oslFile[oslSelected] + page * FLASH_PAGE_BYTES) != FLASH_COMPLETE)
        {
            FLASH_LockBank1();
            return 0;
        }
    }
    FLASH_LockBank1();
    return 1;
}

// Writes 24 bytes and leaves both state words erased, so that OSL_Calculate can program the valid
// mark into record 0 after all records are stored. The target must have been erased beforehand.
int S_OSLDATA::StoreToFlash(uint32_t address)
{
    const float words[6] = {e00.re, e00.im, e11.re, e11.im, de.re, de.im};
    FLASH_UnlockBank1();
    for (int j = 0; j < 6; j++)
    {
        uint32_t bits;
        memcpy(&bits, &words[j], sizeof bits);
        FLASH_ClearFlag(OSL_FLASH_FLAGS);
        if (FLASH_ProgramWord(address + 4 * j, bits) != FLASH_COMPLETE)
        {
            FLASH_LockBank1();
            return 0;
        }
    }
    // The caller locks the bank once the whole file is written.
    return 1;
}

// ---- Reflection coefficients and the standards ------------------------------------------

static const COMPLEX Z0 = {50.0f, 0.0f};
static const COMPLEX cmplus1 = {1.0f, 0.0f};
static const float RSHORT_AT_RESET = 5.0f;
static const float ROPEN_AT_RESET = 500.0f;

float OSL_RSHORT = RSHORT_AT_RESET;
const float OSL_RLOAD = 50.0f;
float OSL_ROPEN = ROPEN_AT_RESET;

// Ideal reflections of the standards: 5 ohms gives -45/55 = -0.818 and 500 ohms gives 450/550 =
// 0.818.
COMPLEX gammaShort = {(RSHORT_AT_RESET - 50.0f) / (RSHORT_AT_RESET + 50.0f), 0.0f};
const COMPLEX gammaLoad = {(OSL_RLOAD - 50.0f) / (OSL_RLOAD + 50.0f), 0.0f};
COMPLEX gammaOpen = {(ROPEN_AT_RESET - 50.0f) / (ROPEN_AT_RESET + 50.0f), 0.0f};

typedef std::complex<float> CF;

static CF ToCF(COMPLEX c) { return CF(c.re, c.im); }

static COMPLEX FromCF(CF c)
{
    COMPLEX r = {c.real(), c.imag()};
    return r;
}

// Computes (Z - 50) / (Z + 50), so 100 ohms gives 1/3. A NaN result is replaced by +1, the
// reflection of an open circuit.
COMPLEX OSL_GFromZ(COMPLEX Z)
{
    const CF num(Z.re - Z0.re, Z.im);
    const CF den(Z.re + Z0.re, Z.im);
    const COMPLEX G = FromCF(num / den);
    if (isnan(G.re) || isnan(G.im))
        return cmplus1;
    return G;
}

// Inverse of OSL_GFromZ, split into real and imaginary parts: G = 1/3 gives 50 * (8/9) / (4/9) =
// 100 ohms.
COMPLEX OSL_ZFromG(COMPLEX G)
{
    const float gr = G.re;
    const float gi = G.im;
    const float dg = (1.0f - gr) * (1.0f - gr) + gi * gi;
    float r = 50.0f * ((1.0f - gr * gr) - gi * gi) / dg;
    if (r < 0.0f)
        r = 0.0f;
    COMPLEX Z = {r, 100.0f * gi / dg};
    return Z;
}

// Must run after OSL_RSHORT or OSL_ROPEN changes and before OSL_Calculate, which reads the stored
// reflections and not the resistances.
void OSL_RecalcLoads(void)
{
    gammaShort.re = (OSL_RSHORT - 50.0f) / (OSL_RSHORT + 50.0f);
    gammaShort.im = 0.0f;
    gammaOpen.re = (OSL_ROPEN - 50.0f) / (OSL_ROPEN + 50.0f);
    gammaOpen.im = 0.0f;
}

// ---- Correction by the selected file -------------------------------------------------------

static float ParabolaComponent(float y1, float y2, float y3, float x1, float x2, float x3, float x)
{
    // Newton's divided differences, centred on x2: a is the curvature and b the slope at x2. For y
    // = 0, 1, 4 at x = 0, 1, 2 they are 1 and 2, so x = 1.5 gives 0.25 + 1 + 1 = 2.25. The three
    // abscissas must differ.
    const float d32 = (y3 - y2) / (x3 - x2);
    const float d21 = (y2 - y1) / (x2 - x1);
    const float a = (d32 - d21) / (x3 - x1);
    const float b = (d32 * (x2 - x1) + d21 * (x3 - x2)) / (x3 - x1);
    const float dx = x - x2;
    return (a * (dx * dx) + b * dx) + y2;
}

COMPLEX ParabolicInterpolation(COMPLEX y1, COMPLEX y2, COMPLEX y3, float x1, float x2, float x3, float x)
{
    COMPLEX r;
    r.re = ParabolaComponent(y1.re, y2.re, y3.re, x1, x2, x3, x);
    r.im = ParabolaComponent(y1.im, y2.im, y3.im, x1, x2, x3, x);
    return r;
}

static COMPLEX Lerp(COMPLEX v0, COMPLEX v1, float prop)
{
    COMPLEX r = {(v1.re - v0.re) * prop + v0.re, (v1.im - v0.im) * prop + v0.im};
    return r;
}

// Grid frequency of a record, as the interpolation's abscissa.
static float GridAbscissa(int k)
{
    if (k <= last_i_band)
        return (float)((double)k * 100000.0 + 100000.0);
    return (float)((double)(k - offset143) * 100000.0 + 143000000.0);
}

COMPLEX OSL_CorrectG(uint32_t fhz, COMPLEX gMeasured)
{
    if (!InGridBands(fhz))
        return gMeasured;
    if (OSL_GetSelected() < 0)
        return gMeasured;
    const S_OSLDATA* file = (const S_OSLDATA*)(uintptr_t)oslFile[oslSelected];
    // Until OSL_Calculate finishes, the same slots hold raw reflections of the standards, which
    // must not be taken for error terms.
    if (file[0].state != OSL_FILE_VALID)
        return gMeasured;

    // Index of the grid point at or below fhz: 14.16 MHz gives 140, the record for 14.1 MHz, and
    // the parabola then runs through 14.0, 14.1 and 14.2 MHz.
    const int i = fhz <= LOW_BAND_MAX ? (int)((fhz - GRID_STEP) / GRID_STEP)
                                      : (int)((fhz - HIGH_BAND_MIN) / GRID_STEP) + offset143;
    COMPLEX e00, e11, de;
    if (fhz % GRID_STEP == 0)
    {
        e00 = file[i].e00;
        e11 = file[i].e11;
        de = file[i].de;
    }
    else if (i == 0 || i == offset143)
    {
        // The first record of a band has no lower neighbour in that band; below offset143 lies the
        // end of the low band, far away in frequency. A straight line to the next record is used
        // instead: 143.025 MHz gives prop 0.25.
        const uint32_t base = i == 0 ? GRID_STEP : HIGH_BAND_MIN;
        const float prop = (float)(fhz - base) / 100000.0f;
        e00 = Lerp(file[i].e00, file[i + 1].e00, prop);
        e11 = Lerp(file[i].e11, file[i + 1].e11, prop);
        de = Lerp(file[i].de, file[i + 1].de, prop);
    }
    else
    {
        const float x1 = GridAbscissa(i - 1);
        const float x2 = GridAbscissa(i);
        const float x3 = GridAbscissa(i + 1);
        const float x = (float)fhz;
        e00 = ParabolicInterpolation(file[i - 1].e00, file[i].e00, file[i + 1].e00, x1, x2, x3, x);
        e11 = ParabolicInterpolation(file[i - 1].e11, file[i].e11, file[i + 1].e11, x1, x2, x3, x);
        de = ParabolicInterpolation(file[i - 1].de, file[i].de, file[i + 1].de, x1, x2, x3, x);
    }

    // Solves the equation set up in ErrorTerms, e00 + Ga Gm e11 - Ga de = Gm, for the actual
    // reflection: Ga = (Gm - e00) / (Gm e11 - de).
    const CF gm = ToCF(gMeasured);
    const CF num(gMeasured.re - e00.re, gMeasured.im - e00.im);
    const CF product = gm * ToCF(e11);
    const CF den(product.real() - de.re, product.imag() - de.im);
    return FromCF(num / den);
}

COMPLEX OSL_CorrectZ(uint32_t fhz, COMPLEX zMeasured)
{
    // A reflection beyond 1 gives R < 0, which the conversion turns into 0. Its parts are
    // not clamped: a raw value passed through uncorrected keeps its reactance.
    return OSL_ZFromG(OSL_CorrectG(fhz, OSL_GFromZ(zMeasured)));
}

// ---- ADC-path correction -----------------------------------------------------------------

static const float ADC_GAIN_MIN = 0.25f;
static const float ADC_GAIN_MAX = 4.0f;
static const float ADC_PHASE_LIMIT = 3.14159265f;

// A scan that began and never completed may have left any entry half-programmed.
static bool AdcTableWhole(void)
{
    // A table never scanned passes here too, but its erased entries read as NaN and are turned
    // down by AdcEntryPlausible.
    return *adcScanBegun == 0xFFFFFFFFu || *adcScanComplete == ADC_MARK_WRITTEN;
}

// The two paths are alike: a gain beyond a factor of four or a phase beyond half a turn
// is no measurement of them. The comparisons also fail for NaN and infinity.
static bool AdcEntryPlausible(const OSL_ERRCORR& c)
{
    return c.mag0 >= ADC_GAIN_MIN && c.mag0 <= ADC_GAIN_MAX && c.phase0 >= -ADC_PHASE_LIMIT &&
           c.phase0 <= ADC_PHASE_LIMIT;
}

// Falls back to gain 1 and phase 0, which changes nothing, when the frequency is off the grid, the
// table is incomplete or the entry is implausible.
OSL_ERRCORR OSL_GetADCCorrection(uint32_t fhz)
{
    static const OSL_ERRCORR neutral = {1.0f, 0.0f};
    const int idx = GetIndexForFreq(fhz);
    if (idx == -1 || !AdcTableWhole())
        return neutral;
    const OSL_ERRCORR c = errCorr[idx];
    return AdcEntryPlausible(c) ? c : neutral;
}
