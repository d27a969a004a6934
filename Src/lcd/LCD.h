/*
 * Declares the panel's drawing interface, with points in screen coordinates and 16-bit colours;
 * LCD_Init must come first because it identifies the controller.
 */
#ifndef LCD_H_
#define LCD_H_

#include <stdint.h>

// A screen point: x 0..319 left to right, y 0..239 top to bottom.
typedef struct
{
    uint16_t x;
    uint16_t y;
} LCDPoint;

// RGB565, written to the controller unchanged.
typedef uint16_t LCDColor;

#define LCD_BLACK  ((LCDColor)0)
// 31727 is 0x7BEF: red 15, green 31 and blue 15, about half of each channel's range.
#define LCD_GRAY   ((LCDColor)31727)
#define LCD_RED    ((LCDColor)63488)
#define LCD_GREEN  ((LCDColor)2016)
#define LCD_BLUE   ((LCDColor)31)
#define LCD_YELLOW ((LCDColor)65504)
#define LCD_PURPLE ((LCDColor)63519)
#define LCD_CYAN   ((LCDColor)2047)
#define LCD_WHITE  ((LCDColor)65535)

void LCD_Init(void);
uint16_t LCD_GetWidth(void);
uint16_t LCD_GetHeight(void);
// Negative arguments become 0; large ones are not limited.
LCDPoint LCD_MakePoint(int x, int y);
void LCD_FillRect(LCDPoint p1, LCDPoint p2, LCDColor color);
void LCD_FillAll(LCDColor c);
void LCD_SetPixel(LCDPoint p, LCDColor color);
LCDColor LCD_ReadPixel(LCDPoint p);
void LCD_InvertPixel(LCDPoint p);
void LCD_Line(LCDPoint a, LCDPoint b, LCDColor color);
void LCD_Rectangle(LCDPoint a, LCDPoint b, LCDColor c);
void LCD_Circle(LCDPoint center, int16_t r, LCDColor color);

#endif
