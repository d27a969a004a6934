/*
 * Drives a 320x240 colour panel whose controller appears as two memory addresses, one choosing a
 * register and one carrying its data. LCD_Init resets the panel and reads its device code, which
 * picks the start-up table and afterwards the register numbers used for cursor and window. Fills
 * open a window, stream one colour into it and reopen the full screen; single pixels only move the
 * cursor, so they depend on that full window being restored. Sloped lines and circles are built
 * from single pixels, straight lines from fills. LCD_Init has to run before any drawing.
 */
#include "LCD.h"

#include "bsp/bsp.h"
#include "stm32f10x.h"

// FSMC bank 1: address bit 17 drives A16, the controller's register select.
#define LCD_INDEX_ADDR 0x60000000u
// The offset 0x20000 is bit 17 alone. On a 16-bit bus the FSMC drops the lowest byte-address bit,
// which is why bit 17 comes out on A16.
#define LCD_DATA_ADDR 0x60020000u

#define LCD_GRAM_REG 0x22
#define LCD_WIDTH 320
#define LCD_HEIGHT 240

static const uint16_t DEVICE_ILI9320 = 0x9320;
static const uint16_t DEVICE_SSD1289 = 0x8989;

// Holds 0x9325 until LCD_Init stores the code read from the chip. Drawing only tests it against
// the SSD1289 code, so the ILI9320 and unknown controllers share the other register branch.
static uint16_t deviceCode = 0x9325;

static inline void _writeIdx(uint16_t reg) { MMIO16(LCD_INDEX_ADDR) = reg; }

static inline void _writeReg(uint16_t reg, uint16_t data)
{
    // The index has to go first: a data write lands in whichever register was selected last.
    _writeIdx(reg);
    MMIO16(LCD_DATA_ADDR) = data;
}

static inline uint16_t _readRam(void) { return MMIO16(LCD_DATA_ADDR); }

static inline uint16_t _readReg(uint16_t reg)
{
    _writeIdx(reg);
    return _readRam();
}

static inline void _writeRam(LCDColor color) { MMIO16(LCD_DATA_ADDR) = color; }

static inline void LCD_DelayMs(uint32_t ms) { BSP_DelayMs(ms); }

// An initialisation sequence: register writes in order, with pauses marked by LCD_WAIT.
typedef struct
{
    // When this is LCD_WAIT, value is a pause in milliseconds and nothing is written to the
    // controller.
    uint16_t reg;
    uint16_t value;
} LCD_REGWRITE;

// Must stay different from every register number in the tables, the highest of which is 0xEF.
#define LCD_WAIT 0xFFFF

static void _writeSequence(const LCD_REGWRITE* seq, int count)
{
    for (int i = 0; i < count; i++)
    {
        if (seq[i].reg == LCD_WAIT)
            LCD_DelayMs(seq[i].value);
        else
            _writeReg(seq[i].reg, seq[i].value);
    }
}

// Takes a real array only; with a pointer, sizeof would give the pointer's size and a wrong count.
#define WRITE_SEQUENCE(seq) _writeSequence(seq, (int)(sizeof(seq) / sizeof(seq[0])))

// Registers 0x10 to 0x13 are first zeroed and, after 200 ms, given their working values with
// pauses between, so the order and the waits belong together. Registers 0x50 to 0x53 open the full
// window: 0x00EF is 239 and 0x013F is 319. The 0x03 value lasts only until the first
// _LimitedWindow call replaces it.
static const LCD_REGWRITE ili9320_init[] = {
    {0x00, 0x0001}, {LCD_WAIT, 10},
    {0xE5, 0x8000}, {0xE3, 0x3008}, {0xE7, 0x0012}, {0xEF, 0x1231}, {0x01, 0x0100}, {0x02, 0x0700},
    {0x03, 0x1038}, {0x04, 0x0000}, {0x08, 0x0202}, {0x09, 0x0000}, {0x0A, 0x0000}, {0x0C, 0x0001},
    {0x0D, 0x0000}, {0x0F, 0x0000}, {0x07, 0x0101}, {0x10, 0x0000}, {0x11, 0x0007}, {0x12, 0x0000},
    {0x13, 0x0000}, {LCD_WAIT, 200},
    {0x10, 0x16B0}, {0x11, 0x0037}, {LCD_WAIT, 50},
    {0x12, 0x013E}, {LCD_WAIT, 50},
    {0x13, 0x1A00}, {0x29, 0x000F}, {0x2B, 0x0010}, {LCD_WAIT, 50},
    {0x30, 0x0007}, {0x31, 0x0403}, {0x32, 0x0404}, {0x35, 0x0002}, {0x36, 0x0707}, {0x37, 0x0606},
    {0x38, 0x0106}, {0x39, 0x0007}, {0x3C, 0x0700}, {0x3D, 0x0707}, {0x50, 0x0000}, {0x51, 0x00EF},
    {0x52, 0x0000}, {0x53, 0x013F}, {0x20, 0x0000}, {0x21, 0x0000}, {0x60, 0xA700}, {0x61, 0x0001},
    {0x6A, 0x0000}, {0x80, 0x0000}, {0x81, 0x0000}, {0x82, 0x0000}, {0x83, 0x0000}, {0x84, 0x0000},
    {0x85, 0x0000}, {0x90, 0x0010}, {0x92, 0x0000}, {0x93, 0x0000}, {0x95, 0x0110}, {0x97, 0x0000},
    {0x98, 0x0000}, {0x07, 0x0133},
};

// Register 0x44 packs both horizontal limits, so 0xEF00 means end 239 and start 0. The value in
// 0x11 is replaced by _LimitedWindow on the first fill.
static const LCD_REGWRITE ssd1289_init[] = {
    {0x00, 0x0001}, {0x03, 0xA8A4}, {0x0C, 0x0000}, {0x0D, 0x000C}, {0x0E, 0x2B00}, {0x1E, 0x00B0},
    {0x01, 0x2B3F}, {0x02, 0x0600}, {0x10, 0x0000}, {0x11, 0x6078}, {0x05, 0x0000}, {0x06, 0x0000},
    {0x16, 0xEF1C}, {0x17, 0x0003}, {0x07, 0x0133}, {0x0B, 0x0000}, {0x0F, 0x0000}, {0x41, 0x0000},
    {0x42, 0x0000}, {0x48, 0x0000}, {0x49, 0x013F}, {0x4A, 0x0000}, {0x4B, 0x0000}, {0x44, 0xEF00},
    {0x45, 0x0000}, {0x46, 0x013F},
    {0x30, 0x0707}, {0x31, 0x0204}, {0x32, 0x0204}, {0x33, 0x0502}, {0x34, 0x0507}, {0x35, 0x0204},
    {0x36, 0x0204}, {0x37, 0x0502}, {0x3A, 0x0302}, {0x3B, 0x0302}, {0x23, 0x0000}, {0x24, 0x0000},
    {0x25, 0x8000}, {0x4F, 0x0000}, {0x4E, 0x0000}, {LCD_WAIT, 10},
};

// Also the fallback for any device code that LCD_Init does not recognise.
static const LCD_REGWRITE ili9325_init[] = {
    {0x00, 0x0001}, {LCD_WAIT, 10},
    {0x01, 0x0100}, {0x02, 0x0300}, {0x03, 0x1038}, {0x04, 0x0000}, {0x08, 0x0202}, {0x09, 0x0000},
    {0x0A, 0x0000}, {0x0C, 0x0001}, {0x0D, 0x0000}, {0x0F, 0x0000}, {0x10, 0x0000}, {0x11, 0x0007},
    {0x12, 0x0000}, {0x13, 0x0000}, {LCD_WAIT, 200},
    {0x10, 0x1690}, {0x11, 0x0221}, {LCD_WAIT, 50},
    {0x12, 0x001C}, {LCD_WAIT, 50},
    {0x13, 0x1300}, {0x29, 0x001C}, {0x2B, 0x000D}, {0x30, 0x0303}, {0x31, 0x0303}, {0x32, 0x0303},
    {0x35, 0x0101}, {0x36, 0x0F0F}, {0x37, 0x0303}, {0x38, 0x0303}, {0x39, 0x0303}, {0x3C, 0x0701},
    {0x3D, 0x0F0F}, {0x50, 0x0000}, {0x51, 0x00EF}, {0x52, 0x0000}, {0x53, 0x013F}, {0x60, 0xA700},
    {0x61, 0x0001}, {0x6A, 0x0000}, {0x80, 0x0000}, {0x81, 0x0000}, {0x82, 0x0000}, {0x83, 0x0000},
    {0x84, 0x0000}, {0x85, 0x0000}, {0x90, 0x0010}, {0x92, 0x0000}, {0x93, 0x0003}, {0x95, 0x0110},
    {0x97, 0x0000}, {0x98, 0x0000}, {0x07, 0x0133},
};

static void LCD_ILI9320_Init(void) { WRITE_SEQUENCE(ili9320_init); }
static void LCD_SD1289_Init(void) { WRITE_SEQUENCE(ssd1289_init); }
static void LCD_ILI9325_Init(void) { WRITE_SEQUENCE(ili9325_init); }

static inline void _DispResetOn(void) { BSP_Out_0(BSP_LCD_RST); }
static inline void _DispResetOff(void) { BSP_Out_1(BSP_LCD_RST); }

// The strap reads 1 when open (pulled up): the backlight switch is then active low.
static void _DispBacklightOn(void)
{
    if (BSP_In(BSP_LCD_BLPOL))
        BSP_Out_0(BSP_LCD_BL);
    else
        BSP_Out_1(BSP_LCD_BL);
}

// The panel is portrait in GRAM: horizontal address = y, vertical address = 319 - x.
static void _setCursor(LCDPoint p)
{
    // The SSD1289 keeps its address counters in other registers than the ILI parts, but both take
    // the same mirrored values.
    if (deviceCode == DEVICE_SSD1289)
    {
        _writeReg(0x4E, p.y);
        _writeReg(0x4F, (uint16_t)(LCD_WIDTH - 1 - p.x));
    }
    else
    {
        _writeReg(0x20, p.y);
        // Screen column 0 maps to address 319 and column 319 to address 0.
        _writeReg(0x21, (uint16_t)(LCD_WIDTH - 1 - p.x));
    }
}

// Writes then run down each screen column and move right, matching the GRAM mapping.
static void _LimitedWindow(LCDPoint p1, LCDPoint p2)
{
    if (deviceCode == DEVICE_SSD1289)
    {
        _writeReg(0x11, 0x6058);
        // Both limits share one register, the end in the high byte: rows 0 to 239 give 0xEF00.
        _writeReg(0x44, (uint16_t)((p2.y << 8) + p1.y));
        // Mirroring swaps the order, so the right edge supplies the start address. Columns 10 to
        // 20 become addresses 299 to 309.
        _writeReg(0x45, (uint16_t)(LCD_WIDTH - 1 - p2.x));
        _writeReg(0x46, (uint16_t)(LCD_WIDTH - 1 - p1.x));
    }
    else
    {
        _writeReg(0x03, 0x1010);
        _writeReg(0x50, p1.y);
        _writeReg(0x51, p2.y);
        _writeReg(0x52, (uint16_t)(LCD_WIDTH - 1 - p2.x));
        _writeReg(0x53, (uint16_t)(LCD_WIDTH - 1 - p1.x));
    }
    // Setting the window does not place the address counter here, so the cursor is moved to the
    // top-left corner, where the stream of pixels starts.
    _setCursor(p1);
}

static void _FullWindow(void) { _LimitedWindow(LCD_MakePoint(0, 0), LCD_MakePoint(LCD_WIDTH - 1, LCD_HEIGHT - 1)); }

static inline void _clamp(LCDPoint* p)
{
    // Coordinates are unsigned, so only the upper limits need a check.
    if (p->x > LCD_WIDTH - 1)
        p->x = LCD_WIDTH - 1;
    if (p->y > LCD_HEIGHT - 1)
        p->y = LCD_HEIGHT - 1;
}

// Fills the window p1..p2 (already ordered and on screen) and restores the full screen.
static void _FillWindow(LCDPoint p1, LCDPoint p2, LCDColor color)
{
    _LimitedWindow(p1, p2);
    // The GRAM register is selected once; the controller then advances the address itself after
    // each data write.
    _writeIdx(LCD_GRAM_REG);
    // Both corners are included, hence the +1. The full screen is 320 * 240 = 76800 pixels, too
    // many for a 16-bit counter.
    const uint32_t count = (uint32_t)(p2.x - p1.x + 1) * (uint32_t)(p2.y - p1.y + 1);
    for (uint32_t i = 0; i < count; i++)
        _writeRam(color);
    // LCD_SetPixel and LCD_ReadPixel set only the cursor, so a small window left open here would
    // confine them.
    _FullWindow();
}

void LCD_Init(void)
{
    // The reset line is held high for 100 ms, pulsed low for 10 ms, then given 10 ms to recover
    // before the first register access.
    _DispResetOff();
    LCD_DelayMs(100);
    _DispResetOn();
    LCD_DelayMs(10);
    _DispResetOff();
    LCD_DelayMs(10);

    // Has to follow the reset and precede the tables, since the answer decides which one is sent.
    deviceCode = _readReg(0x00);
    if (deviceCode == DEVICE_ILI9320)
        LCD_ILI9320_Init();
    else if (deviceCode == DEVICE_SSD1289)
        LCD_SD1289_Init();
    else
        LCD_ILI9325_Init();

    // The screen is blanked before the backlight comes on, so the memory's power-up contents are
    // not shown. This fill also sets the entry mode and window that later pixel writes use.
    LCD_FillAll(LCD_BLACK);
    _DispBacklightOn();
}

uint16_t LCD_GetWidth(void) { return LCD_WIDTH; }

uint16_t LCD_GetHeight(void) { return LCD_HEIGHT; }

// Negative coordinates become 0. The upper limits are not applied here but by _clamp or by the
// range check in LCD_SetPixel.
LCDPoint LCD_MakePoint(int x, int y)
{
    LCDPoint p;
    p.x = (uint16_t)(x < 0 ? 0 : x);
    p.y = (uint16_t)(y < 0 ? 0 : y);
    return p;
}

// Accepts opposite corners in any order and includes both. Corners (50,10) and (20,30) are sorted
// to (20,10) and (50,30), which fills 31 * 21 = 651 pixels.
void LCD_FillRect(LCDPoint p1, LCDPoint p2, LCDColor color)
{
    _clamp(&p1);
    _clamp(&p2);
    LCDPoint lo = LCD_MakePoint(p1.x < p2.x ? p1.x : p2.x, p1.y < p2.y ? p1.y : p2.y);
    LCDPoint hi = LCD_MakePoint(p1.x < p2.x ? p2.x : p1.x, p1.y < p2.y ? p2.y : p1.y);
    _FillWindow(lo, hi, color);
}

void LCD_FillAll(LCDColor c) { LCD_FillRect(LCD_MakePoint(0, 0), LCD_MakePoint(LCD_WIDTH - 1, LCD_HEIGHT - 1), c); }

void LCD_SetPixel(LCDPoint p, LCDColor color)
{
    // Points beyond the right or bottom edge are dropped, not moved to the edge, so callers may
    // run past it.
    if (p.x >= LCD_WIDTH || p.y >= LCD_HEIGHT)
        return;
    _setCursor(p);
    _writeIdx(LCD_GRAM_REG);
    _writeRam(color);
}

// The controller answers the first GRAM read after the address is set with stale data.
LCDColor LCD_ReadPixel(LCDPoint p)
{
    // Off the screen the result is 0, the same value as a black pixel.
    if (p.x >= LCD_WIDTH || p.y >= LCD_HEIGHT)
        return 0;
    _setCursor(p);
    _writeIdx(LCD_GRAM_REG);
    (void)_readRam();
    return _readRam();
}

// Inverting twice restores the pixel. The cast trims the complement, computed as int, back to 16
// bits; off the screen the write is dropped.
void LCD_InvertPixel(LCDPoint p) { LCD_SetPixel(p, (LCDColor)~LCD_ReadPixel(p)); }

static void _BresenhamLine(LCDPoint a, LCDPoint b, LCDColor c)
{
    _FullWindow();
    // LCD_Line has clamped both ends, so differences stay within 319 and the doubled terms below
    // fit in 16 bits.
    const int16_t dx = (int16_t)(b.x - a.x);
    const int16_t dy = (int16_t)(b.y - a.y);
    const int16_t adx = (int16_t)(dx < 0 ? -dx : dx);
    const int16_t ady = (int16_t)(dy < 0 ? -dy : dy);
    if (adx > ady)
    {
        const int16_t step = dy >= 0 ? 1 : -1;
        const int16_t xstep = dx >= 0 ? 1 : -1;
        // The sign of d tells when the minor axis must step. From (0,0) to (4,2) d runs 0, 4, 0,
        // 4, 0 and the pixels are (0,0), (1,0), (2,1), (3,1), (4,2).
        int16_t d = (int16_t)(2 * ady - adx);
        int16_t y = (int16_t)a.y;
        for (int16_t x = (int16_t)a.x;; x = (int16_t)(x + xstep))
        {
            LCD_SetPixel(LCD_MakePoint(x, y), c);
            // Tested after plotting, so the end point is drawn too.
            if (x == (int16_t)b.x)
                break;
            if (d > 0)
            {
                d = (int16_t)(d + 2 * (ady - adx));
                y = (int16_t)(y + step);
            }
            else
                d = (int16_t)(d + 2 * ady);
        }
    }
    else
    {
        const int16_t step = dx >= 0 ? 1 : -1;
        const int16_t ystep = dy >= 0 ? 1 : -1;
        // The same method with the axes swapped. Exact diagonals come here as well: d starts at
        // adx and never changes, so x steps on every row.
        int16_t d = (int16_t)(2 * adx - ady);
        int16_t x = (int16_t)a.x;
        for (int16_t y = (int16_t)a.y;; y = (int16_t)(y + ystep))
        {
            LCD_SetPixel(LCD_MakePoint(x, y), c);
            if (y == (int16_t)b.y)
                break;
            if (d > 0)
            {
                d = (int16_t)(d + 2 * (adx - ady));
                x = (int16_t)(x + step);
            }
            else
                d = (int16_t)(d + 2 * adx);
        }
    }
}

void LCD_Line(LCDPoint a, LCDPoint b, LCDColor color)
{
    _clamp(&a);
    _clamp(&b);
    // Horizontal and vertical lines need one address set-up for the whole run instead of one per
    // pixel. The ends are sorted because _FillWindow expects ordered corners; a single point also
    // takes this branch.
    if (a.y == b.y)
        _FillWindow(LCD_MakePoint(a.x < b.x ? a.x : b.x, a.y), LCD_MakePoint(a.x < b.x ? b.x : a.x, a.y), color);
    else if (a.x == b.x)
        _FillWindow(LCD_MakePoint(a.x, a.y < b.y ? a.y : b.y), LCD_MakePoint(a.x, a.y < b.y ? b.y : a.y), color);
    else
        _BresenhamLine(a, b, color);
}

void LCD_Rectangle(LCDPoint a, LCDPoint b, LCDColor c)
{
    // Each edge starts where the previous one ended, so corners are written twice in the same
    // colour.
    LCD_Line(a, LCD_MakePoint(b.x, a.y), c);
    LCD_Line(LCD_MakePoint(b.x, a.y), b, c);
    LCD_Line(b, LCD_MakePoint(a.x, b.y), c);
    LCD_Line(LCD_MakePoint(a.x, b.y), a, c);
}

// Midpoint circle with second-order differences.
void LCD_Circle(LCDPoint center, int16_t r, LCDColor color)
{
    if (r == 0)
        return;
    _FullWindow();
    const int x0 = center.x;
    const int y0 = center.y;
    int16_t cx = 0;
    int16_t cy = r;
    // df decides whether the next step keeps cy or lowers it. For r = 3 it starts at -2 and the
    // octant gets (0,3), (1,3) and (2,2).
    int16_t df = (int16_t)(1 - r);
    int16_t d_e = 3;
    int16_t d_se = (int16_t)(5 - 2 * r);
    do
    {
        // One computed octant is mirrored into eight by changing signs and swapping cx with cy.
        LCD_SetPixel(LCD_MakePoint(x0 + cx, y0 - cy), color);
        LCD_SetPixel(LCD_MakePoint(x0 + cx, y0 + cy), color);
        LCD_SetPixel(LCD_MakePoint(x0 - cx, y0 - cy), color);
        LCD_SetPixel(LCD_MakePoint(x0 - cx, y0 + cy), color);
        LCD_SetPixel(LCD_MakePoint(x0 + cy, y0 + cx), color);
        LCD_SetPixel(LCD_MakePoint(x0 + cy, y0 - cx), color);
        LCD_SetPixel(LCD_MakePoint(x0 - cy, y0 + cx), color);
        LCD_SetPixel(LCD_MakePoint(x0 - cy, y0 - cx), color);
        if (df < 0)
        {
            df = (int16_t)(df + d_e);
            d_e = (int16_t)(d_e + 2);
            d_se = (int16_t)(d_se + 2);
        }
        else
        {
            df = (int16_t)(df + d_se);
            d_e = (int16_t)(d_e + 2);
            // Grows by 4 because both cx and cy moved; in the other branch only cx did, so it
            // grows by 2.
            d_se = (int16_t)(d_se + 4);
            cy = (int16_t)(cy - 1);
        }
        cx = (int16_t)(cx + 1);
    } while (cx <= cy);
}
