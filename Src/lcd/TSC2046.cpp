#include "TSC2046.h"

#include "bsp/bsp.h"
#include "osl/osl_cal.h"

#define TOUCH_SAMPLES 5
#define TOUCH_MAX_READING 4096

static uint32_t TOUCH_rawx = 0;
static uint32_t TOUCH_rawy = 0;

static inline uint32_t _spi1_touchint_value(void) { return BSP_In(BSP_LCD_TIRQ); }
static inline void _spi1_ntouchss_low(void) { BSP_Out_0(BSP_LCD_TSS); }
static inline void _spi1_ntouchss_high(void) { BSP_Out_1(BSP_LCD_TSS); }
static inline void _spi1_sck_high(void) { BSP_Out_1(BSP_LCD_TSCK); }
static inline void _spi1_sck_low(void) { BSP_Out_0(BSP_LCD_TSCK); }
static inline void _spi1_mosi_high(void) { BSP_Out_1(BSP_LCD_TMOSI); }
static inline void _spi1_mosi_low(void) { BSP_Out_0(BSP_LCD_TMOSI); }
static inline uint32_t _spi1_miso_value(void) { return BSP_In(BSP_LCD_TMISO); }
static inline void _delayUs(uint32_t us) { BSP_DelayUs(us); }

// The controller shifts its output on the falling edge, so the input is read before
// the next rising edge.
static inline uint8_t SpiExchangeByte(uint8_t byteTx)
{
    uint8_t byteRx = 0;
    for (int bit = 7; bit >= 0; bit--)
    {
        if (byteTx & (1u << bit))
            _spi1_mosi_high();
        else
            _spi1_mosi_low();
        _delayUs(5);
        if (_spi1_miso_value())
            byteRx |= (uint8_t)(1u << bit);
        _spi1_sck_high();
        _delayUs(5);
        _spi1_sck_low();
    }
    return byteRx;
}

// One sample in one chip-select period: channel 001, then 101, placed as raw x and y
// by the calibration's axis swap. 0 when the pen was lifted during the conversion.
static inline int Poll2046Once(LCDPoint* pCoord)
{
    static const uint8_t txBytes[5] = {0x92, 0x00, 0xD2, 0x00, 0x00};
    uint8_t rxBytes[5];
    _spi1_ntouchss_low();
    _delayUs(5);
    for (int i = 0; i < 5; i++)
        rxBytes[i] = SpiExchangeByte(txBytes[i]);
    _spi1_ntouchss_high();
    _delayUs(2);
    if (_spi1_touchint_value())
        return 0;
    const uint16_t first = (uint16_t)((rxBytes[1] << 5) | (rxBytes[2] >> 3));
    const uint16_t second = (uint16_t)((rxBytes[3] << 5) | (rxBytes[4] >> 3));
    if (TOUCH_cal->reversed_xy)
    {
        pCoord->x = second;
        pCoord->y = first;
    }
    else
    {
        pCoord->x = first;
        pCoord->y = second;
    }
    return 1;
}

// Drops the first largest and the first smallest sample and averages the other three.
static uint16_t Filter(const uint16_t* samples)
{
    int imax = 0;
    int imin = 0;
    uint16_t max = 0;
    uint16_t min = TOUCH_MAX_READING;
    for (int i = 0; i < TOUCH_SAMPLES; i++)
    {
        if (samples[i] > max)
        {
            max = samples[i];
            imax = i;
        }
        if (samples[i] < min)
        {
            min = samples[i];
            imin = i;
        }
    }
    if (imin == imax)
        return samples[imin];
    uint16_t sum = 0;
    for (int i = 0; i < TOUCH_SAMPLES; i++)
        if (i != imin && i != imax)
            sum = (uint16_t)(sum + samples[i]);
    return (uint16_t)(sum / 3);
}

// Clamps into the calibrated range and scales to `size` pixels; a zero span gives 0.
static uint16_t Scale(uint32_t raw, uint32_t lo, uint32_t hi, uint32_t span, uint32_t size)
{
    if (raw > hi)
        raw = hi;
    else if (raw < lo)
        raw = lo;
    if (span == 0)
        return 0;
    const uint16_t d = (uint16_t)(raw - lo);
    return (uint16_t)((uint32_t)d * size / span);
}

void TOUCH_Init(void)
{
    _spi1_sck_low();
    _spi1_ntouchss_high();
}

int TOUCH_IsPressed(void) { return _spi1_touchint_value() ? 0 : 1; }

int TOUCH_Poll(LCDPoint* pCoord)
{
    if (pCoord == 0)
        return 0;
    uint16_t xs[TOUCH_SAMPLES];
    uint16_t ys[TOUCH_SAMPLES];
    for (int i = 0; i < TOUCH_SAMPLES; i++)
    {
        if (_spi1_touchint_value())
            return 0;
        LCDPoint raw;
        if (!Poll2046Once(&raw))
            return 0;
        xs[i] = raw.x;
        ys[i] = raw.y;
        _delayUs(500);
    }
    TOUCH_rawx = Filter(xs);
    TOUCH_rawy = Filter(ys);

    // Read on every call: the calibration window rewrites the record while polling.
    const TSCAL_PARAMS* cal = TOUCH_cal;

    uint16_t resX = Scale(TOUCH_rawx, cal->xmin, cal->xmax, cal->xbw, LCD_GetWidth());
    uint16_t resY = Scale(TOUCH_rawy, cal->ymin, cal->ymax, cal->ybw, LCD_GetHeight());
    if (cal->invert_x)
        resX = (uint16_t)(LCD_GetWidth() - resX);
    if (cal->invert_y)
        resY = (uint16_t)(LCD_GetHeight() - resY);
    if (resX >= LCD_GetWidth())
        resX = LCD_GetWidth() - 1;
    if (resY >= LCD_GetHeight())
        resY = LCD_GetHeight() - 1;
    pCoord->x = resX;
    pCoord->y = resY;
    return 1;
}

unsigned int TOUCH_GetRawX(void) { return TOUCH_rawx; }

unsigned int TOUCH_GetRawY(void) { return TOUCH_rawy; }
