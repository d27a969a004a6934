#ifndef FIFO_H_
#define FIFO_H_

#include <stdint.h>

// A byte ring buffer. The 8-bit indices wrap by themselves; the 8-bit count caps the
// queue at 255 bytes. The caller provides mutual exclusion.
typedef struct
{
    uint8_t in;
    uint8_t out;
    uint8_t count;
    uint8_t buff[256];
} FIFO_Descr;

typedef enum
{
    FIFO_OK = 0,
    FIFO_ERROR = 1
} FIFO_STATUS;

void FIFO_Init(FIFO_Descr* pFifo);
FIFO_STATUS FIFO_Put(FIFO_Descr* pFifo, uint8_t ch);
FIFO_STATUS FIFO_Get(FIFO_Descr* pFifo, uint8_t* ch);
int FIFO_IsEmpty(const FIFO_Descr* pFifo);
// How many more bytes FIFO_Put would take.
int FIFO_Room(const FIFO_Descr* pFifo);

#endif
