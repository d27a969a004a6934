#include "dsp.h"

#include <float.h>
#include <math.h>

#include "goertzel_exact.h"
#include "bands.h"
#include "main.h"
#include "osl/osl_cal.h"
#include "qorax_cpu.h"
#include "si5351/gen.h"
#include "stm32f10x.h"

static const double DSP_PI = 3.14159265358979323846;

// A bin is 642857.125 / 512 = 1255.6 Hz wide, so bin 8 lies at 10044.6 Hz. This value, the window
// length and GOERTZEL_BIN have to change together.
static const float targetFreq = 10045.0f;
static const float MCF = 0.007364273f; // Goertzel magnitude to millivolts
// The bin nearest targetFreq at 642857.125 samples/s (9 MHz ADC clock, 14 cycles a sample).
static const int GOERTZEL_BIN = 8;
static const int32_t ADC_MIDSCALE = 2048;
static_assert(DSP_NSAMPLES == GOERTZEL_LENGTH, "the exact form's table holds the whole window");
static const int MAX_MEASUREMENTS = 50;
static const uint32_t PHASE_SWITCH_FREQ = BAND_LOW_MAX_HZ;
static const float VSWR_Z0 = 50.0f;
static const float VSWR_MAX_REFLECTION = 0.999f;

static volatile uint32_t adcBlocks[2][DSP_NSAMPLES];
volatile uint32_t* adcBuf = adcBlocks[0];

static float windowfunc[DSP_NSAMPLES];
static float cosine, sine, coeff;
static GOERTZEL_TABLE exactTable; // the window and coeff in the exact form's terms

static float mag_i_buf[MAX_MEASUREMENTS];
static float mag_q_buf[MAX_MEASUREMENTS];
static float phdif_buf[MAX_MEASUREMENTS];

// Results of the last measurement. Until the first one the getters return these start values.
static float magmv_i = 1.0f;
static float magmv_q = 1.0f;
static float magdif = 1.0f;
static float magdifdb = 0.0f;
static float phdif = 0.0f;
static float phdifdeg = 0.0f;
static DSP_RX mZ = {50.0f, 0.0f};
static DSP_RX rawZ = {50.0f, 0.0f};

// Normal mode stops after DSP_NSAMPLES words, so the channel is set up anew for each block. In
// dual mode a 32-bit read of ADC1->DR carries ADC2's result in its upper half, hence the word size
// on both sides and a single DMA channel for two converters.
static void ConfigDMAInto(volatile uint32_t* block)
{
    DMA_InitTypeDef dma;
    DMA_DeInit(DMA1_Channel1);
    dma.DMA_PeripheralBaseAddr = (uint32_t)(uintptr_t)&ADC1->DR;
    dma.DMA_MemoryBaseAddr = (uint32_t)(uintptr_t)block;
    dma.DMA_DIR = DMA_DIR_PeripheralSRC;
    dma.DMA_BufferSize = DSP_NSAMPLES;
    dma.DMA_PeripheralInc = DMA_PeripheralInc_Disable;
    dma.DMA_MemoryInc = DMA_MemoryInc_Enable;
    dma.DMA_PeripheralDataSize = DMA_PeripheralDataSize_Word;
    dma.DMA_MemoryDataSize = DMA_MemoryDataSize_Word;
    dma.DMA_Mode = DMA_Mode_Normal;
    dma.DMA_Priority = DMA_Priority_High;
    dma.DMA_M2M = DMA_M2M_Disable;
    DMA_Init(DMA1_Channel1, &dma);
    DMA_Cmd(DMA1_Channel1, ENABLE);
}

void ConfigDMA(void) { ConfigDMAInto(adcBuf); }

// The converter has to be powered before it can calibrate. The hardware clears each status bit
// when that step is done; neither wait has a time limit.
static void CalibrateADC(ADC_TypeDef* adc)
{
    ADC_Cmd(adc, ENABLE);
    ADC_ResetCalibration(adc);
    while (ADC_GetResetCalibrationStatus(adc))
    {
    }
    ADC_StartCalibration(adc);
    while (ADC_GetCalibrationStatus(adc))
    {
    }
}

static void PrepareAnalysis(void)
{
    for (int i = 0; i < DSP_NSAMPLES; i++)
    {
        const float c1 = cosf((float)(2.0 * DSP_PI * i / DSP_NSAMPLES));
        const float c2 = cosf((float)(4.0 * DSP_PI * i / DSP_NSAMPLES));
        // Runs from 0.006878 at i = 0 to 1.0 at i = 256. It has to stay above 0 throughout, or
        // GOERTZEL_Prepare marks the table unusable and the float form runs instead.
        windowfunc[i] = (0.426591f - 0.496561f * c1) + 0.076848f * c2;
    }
    const float omega = (float)(2.0 * DSP_PI * GOERTZEL_BIN / DSP_NSAMPLES);
    cosine = cosf(omega);
    sine = sinf(omega);
    coeff = 2.0f * cosine;
    // Copies the window and coeff into the table, so it comes after both are final; a later change
    // to either needs another call.
    GOERTZEL_Prepare(windowfunc, coeff, &exactTable);
}

void DSP_Init(void)
{
    RCC_ADCCLKConfig(RCC_PCLK2_Div8);
    RCC_AHBPeriphClockCmd(RCC_AHBPeriph_DMA1, ENABLE);
    RCC_APB2PeriphClockCmd(RCC_APB2Periph_GPIOC | RCC_APB2Periph_ADC1 | RCC_APB2Periph_ADC2 | RCC_APB2Periph_AFIO,
                           ENABLE);

    GPIO_InitTypeDef gpio;
    GPIO_StructInit(&gpio);
    gpio.GPIO_Pin = GPIO_Pin_0 | GPIO_Pin_1;
    gpio.GPIO_Mode = GPIO_Mode_AIN;
    GPIO_Init(GPIOC, &gpio);

    ConfigDMA();

    ADC_DeInit(ADC1);
    ADC_DeInit(ADC2);
    ADC_InitTypeDef adc;
    ADC_StructInit(&adc);
    // Simultaneous sampling keeps a time skew between the channels out of their phase difference.
    adc.ADC_Mode = ADC_Mode_RegSimult;
    adc.ADC_ScanConvMode = ENABLE;
    adc.ADC_ContinuousConvMode = ENABLE;
    adc.ADC_ExternalTrigConv = ADC_ExternalTrigConv_None;
    adc.ADC_DataAlign = ADC_DataAlign_Right;
    adc.ADC_NbrOfChannel = 1;
    ADC_Init(ADC1, &adc);
    ADC_Init(ADC2, &adc);

    ADC_RegularChannelConfig(ADC1, ADC_Channel_10, 1, ADC_SampleTime_1Cycles5);
    ADC_DMACmd(ADC1, ENABLE);
    ADC_RegularChannelConfig(ADC2, ADC_Channel_11, 1, ADC_SampleTime_1Cycles5);
    // The slave of the pair converts only on the master's start.
    ADC_ExternalTrigConvCmd(ADC2, ENABLE);

    Sleep(10);
    CalibrateADC(ADC1);
    CalibrateADC(ADC2);

    PrepareAnalysis();
}

// The DMA is armed before the conversions start, so that it is ready for the block's first sample.
// adcBuf is left alone, because the other block may still be under analysis.
static void StartCapture(volatile uint32_t* block)
{
    ConfigDMAInto(block);
    ADC_SoftwareStartConvCmd(ADC1, ENABLE);
}

// Needs a StartCapture before it: the wait has no time limit and would not end without a running
// transfer.
static void FinishCapture(void)
{
    while (DMA_GetFlagStatus(DMA1_FLAG_TC1) == RESET)
    {
    }
    DMA_ClearFlag(DMA1_FLAG_TC1);
    ADC_SoftwareStartConvCmd(ADC1, DISABLE);
}

// Since y - q1 * cosine equals q1 * cosine - q2, this is the usual Goertzel end step. The result
// is polar: re holds the magnitude and im the phase in radians. A silent channel gives 0 for both.
static COMPLEX GoertzelResult(float q1, float q2)
{
    const float y = coeff * q1 - q2;
    const float re = y - q1 * cosine;
    const float im = q1 * sine;
    COMPLEX result;
    result.re = sqrtf(re * re + im * im);
    result.im = atan2f(im, re);
    return result;
}

// The recurrences of both channels over adcBuf: (q1, q2) of each after the last sample.
static void GoertzelFloat(float stateI[2], float stateQ[2])
{
    float i1 = 0.0f, i2 = 0.0f;
    float q1 = 0.0f, q2 = 0.0f;
    for (int n = 0; n < DSP_NSAMPLES; n++)
    {
        const uint32_t word = adcBuf[n];
        // The offset comes off in integers, which is exact, and saves a float subtraction.
        const float sI = (float)((int32_t)(word & 0xFFFFu) - ADC_MIDSCALE);
        const float sQ = (float)((int32_t)(word >> 16) - ADC_MIDSCALE);
        const float w = windowfunc[n];
        // The grouping is part of the result: the integer form rounds in this same order, and
        // regrouping here would end the bit-for-bit match.
        const float i0 = (coeff * i1 - i2) + (sI * w);
        i2 = i1;
        i1 = i0;
        const float q0 = (coeff * q1 - q2) + (sQ * w);
        q2 = q1;
        q1 = q0;
    }
    stateI[0] = i1;
    stateI[1] = i2;
    stateQ[0] = q1;
    stateQ[1] = q2;
}

void Goertzel(COMPLEX* resultI, COMPLEX* resultQ)
{
    // Without a floating-point unit the integer form gives the same bits far cheaper.
    float stateI[2], stateQ[2];
    // The integer form may have written stateI before it returns 0 for channel Q; GoertzelFloat
    // then sets all four values afresh.
    if (QORAX_HARDWARE_FLOAT || !QORAX_GOERTZEL_EXACT(adcBuf, DSP_NSAMPLES, &exactTable, stateI, stateQ))
        GoertzelFloat(stateI, stateQ);
    *resultI = GoertzelResult(stateI[0], stateI[1]);
    *resultQ = GoertzelResult(stateQ[0], stateQ[1]);
}

// Mean of the values within 0.75 standard deviations of the plain mean; up to four values are just
// averaged. For 10, 10, 10, 10, 20 the mean is 12 and the deviation 4, so the band 9 to 15 drops
// the 20 and the result is 10. With doRetries set, a return of 0 means too much scatter.
float DSP_FilterArray(float* arr, int nm, int doRetries)
{
    if (nm <= 0)
        return 0.0f;
    const int n = nm < MAX_MEASUREMENTS ? nm : MAX_MEASUREMENTS;

    float sum = 0.0f;
    for (int i = 0; i < n; i++)
        sum += arr[i];
    const float mean = sum / n;
    if (n <= 4)
        return mean;

    float squares = 0.0f;
    for (int i = 0; i < n; i++)
    {
        const float d = arr[i] - mean;
        squares += d * d;
    }
    const float deviation = sqrtf(squares / n);
    // The mean carries the rounding of its n additions and division: a band narrower than
    // that would leave equal values outside, so it is never narrower.
    double halfWidth = 0.75 * (double)deviation;
    const double rounding = (double)n * FLT_EPSILON * fabs((double)mean);
    if (halfWidth < rounding)
        halfWidth = rounding;
    const float low = (float)((double)mean - halfWidth);
    const float high = (float)((double)mean + halfWidth);

    float kept = 0.0f;
    int count = 0;
    for (int i = 0; i < n; i++)
    {
        if (arr[i] >= low && arr[i] <= high)
        {
            kept += arr[i];
            count++;
        }
    }
    // For 1, 1, 1, 3, 3, 3 the band is 1.25 to 2.75 and keeps nothing: 0 while retries remain, the
    // mean 2 on the last try. Between them the two tests keep count above 0 for the division
    // below.
    if (doRetries && count < (n >> 1))
        return 0.0f;
    if (!doRetries && count == 0)
        return mean;
    return kept / count;
}

float DSP_PhaseDifference(float phI, float phQ, uint32_t fhz)
{
    static const float TWO_PI_F = 6.2831855f;
    float pd = phI - phQ;
    // fmodf keeps the sign of its argument, so a negative sum needs the correction below. For phI
    // = -3 and phQ = 1 the difference -4 passes through unchanged and then becomes 2.283.
    pd = fmodf((float)((double)pd + DSP_PI), TWO_PI_F);
    pd = (float)((double)pd - DSP_PI);
    if ((double)pd < -DSP_PI)
        pd = (float)((double)pd + 2.0 * DSP_PI);
    else if ((double)pd > DSP_PI)
        pd = (float)((double)pd - 2.0 * DSP_PI);
    // The mixers' LO phases of the two paths differ by a quarter turn, of opposite sign
    // when the third harmonic does the mixing.
    if (fhz <= PHASE_SWITCH_FREQ)
        return (float)((double)pd + DSP_PI / 2.0);
    return (float)((double)pd - DSP_PI / 2.0);
}

float DSP_FilterPhases(float* arr, int nm, int doRetries, uint32_t fhz)
{
    const int n = nm < MAX_MEASUREMENTS ? nm : MAX_MEASUREMENTS;
    bool unwrapped = false;
    for (int i = 1; i < n; i++)
    {
        const double fromFirst = (double)arr[i] - (double)arr[0];
        if (fromFirst > DSP_PI)
            arr[i] = (float)((double)arr[i] - 2.0 * DSP_PI);
        else if (fromFirst < -DSP_PI)
            arr[i] = (float)((double)arr[i] + 2.0 * DSP_PI);
        else
            continue;
        unwrapped = true;
    }
    const float mean = DSP_FilterArray(arr, nm, doRetries);
    if (!unwrapped || mean == 0.0f)
        return mean;
    // Back into the range of a single capture's phase difference.
    const double low = fhz <= PHASE_SWITCH_FREQ ? -DSP_PI / 2.0 : -3.0 * DSP_PI / 2.0;
    if ((double)mean < low)
        return (float)((double)mean + 2.0 * DSP_PI);
    if ((double)mean > low + 2.0 * DSP_PI)
        return (float)((double)mean - 2.0 * DSP_PI);
    return mean;
}

float DSP_CalcX(void) { return DSP_ReactanceOf(magdif, phdif); }

float DSP_CalcR(void) { return DSP_ResistanceOf(magdif, phdif); }

// The reflection is |Z - 50| / |Z + 50|: 100 ohm gives 1/3 and so a VSWR of 2. A negative R is cut
// to 0 since it would reflect more than 1, and the cap keeps the last division away from zero.
float DSP_CalcVSWR(DSP_RX Z)
{
    const float R = Z.re < 0.0f ? 0.0f : Z.re;
    const float X = Z.im;
    float ro = sqrtf(((R - VSWR_Z0) * (R - VSWR_Z0) + X * X) / ((R + VSWR_Z0) * (R + VSWR_Z0) + X * X));
    if (ro > VSWR_MAX_REFLECTION)
        ro = VSWR_MAX_REFLECTION;
    return (float)((1.0 + ro) / (1.0 - ro));
}

uint32_t DSP_GetIF(void) { return (uint32_t)targetFreq; }

static bool HasNumbers(void)
{
    // The same ten values as in SetFailedResults; a new result belongs in both.
    const float results[] = {magmv_i, magmv_q, magdif, magdifdb, phdif, phdifdeg, rawZ.re, rawZ.im, mZ.re, mZ.im};
    for (unsigned i = 0; i < sizeof results / sizeof results[0]; i++)
    {
        if (isnan(results[i]) || isinf(results[i]))
            return false;
    }
    return true;
}

static void SetFailedResults(void)
{
    magmv_i = magmv_q = magdif = magdifdb = phdif = phdifdeg = 0.0f;
    rawZ.re = rawZ.im = mZ.re = mZ.im = 0.0f;
}

void DSP_Measure(uint32_t freqHz, int applyErrCorrection, int applyOSL, int nMeasurements)
{
    int n = nMeasurements < MAX_MEASUREMENTS ? nMeasurements : MAX_MEASUREMENTS;
    if (n < 1)
        n = 1;
    // A frequency of 0 leaves the generator as it is and measures at the one set last.
    if (freqHz != 0)
        GEN_SetMeasurementFreq(freqHz);
    const uint32_t f = GEN_GetLastFreq();

    OSL_ERRCORR errCorrection = {1.0f, 0.0f};
    if (applyErrCorrection)
        errCorrection = OSL_GetADCCorrection(f);

    float mag_i = 0.0f;
    float mag_q = 0.0f;
    // At most four passes. The retries left double as doRetries, so on the last pass, at 0, the
    // filters no longer reject scatter. A true 0 also counts as rejected and is accepted only
    // then.
    for (int retries = 3;; retries--)
    {
        StartCapture(adcBlocks[0]);
        for (int j = 0; j < n; j++)
        {
            // The wait comes before adcBuf moves to the block just filled. With j = 0 block 0 is
            // analysed while block 1 fills, with j = 1 the reverse. The last turn starts nothing,
            // so a new pass finds no capture pending.
            FinishCapture();
            adcBuf = adcBlocks[j % 2];
            // The next block is captured while this one is analysed.
            if (j + 1 < n)
                StartCapture(adcBlocks[(j + 1) % 2]);
            COMPLEX gI, gQ;
            Goertzel(&gI, &gQ);
            mag_i_buf[j] = gI.re;
            mag_q_buf[j] = gQ.re;
            phdif_buf[j] = DSP_PhaseDifference(gI.im, gQ.im, f);
        }
        mag_i = DSP_FilterArray(mag_i_buf, n, retries);
        mag_q = DSP_FilterArray(mag_q_buf, n, retries);
        phdif = DSP_FilterPhases(phdif_buf, n, retries, f);
        const bool rejected = mag_i == 0.0f || mag_q == 0.0f || phdif == 0.0f;
        if (!rejected || retries == 0)
            break;
    }

    if (applyErrCorrection)
    {
        mag_q = mag_q * errCorrection.mag0;
        phdif = phdif - errCorrection.phase0;
    }
    magmv_i = mag_i * MCF;
    magmv_q = mag_q * MCF;
    magdif = mag_q / mag_i;
    phdifdeg = (float)((double)phdif * 180.0 / DSP_PI);
    // A silent channel Q makes this minus infinity, which HasNumbers turns into a failed
    // measurement.
    magdifdb = 20.0f * log10f(magdif);

    // Both read magdif and phdif, so they have to follow the correction above. rawZ keeps a
    // negative R; the cut at 0 below applies to mZ alone.
    rawZ.re = DSP_CalcR();
    rawZ.im = DSP_CalcX();
    mZ = applyOSL ? OSL_CorrectZ(f, rawZ) : rawZ;
    if (mZ.re < 0.0f)
        mZ.re = 0.0f;
    if (!HasNumbers())
        SetFailedResults();
}

DSP_RX DSP_MeasuredZ(void) { return mZ; }
DSP_RX DSP_MeasuredRawZ(void) { return rawZ; }
float DSP_MeasuredPhase(void) { return phdif; }
float DSP_MeasuredPhaseDeg(void) { return phdifdeg; }
float DSP_MeasuredDiff(void) { return magdif; }
float DSP_MeasuredDiffdB(void) { return magdifdb; }
float DSP_MeasuredMagImv(void) { return magmv_i; }
float DSP_MeasuredMagQmv(void) { return magmv_q; }
