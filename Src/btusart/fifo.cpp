/*
 * Implements a byte queue on a ring, where count alone tells full from empty.
 */
#include "fifo.h"

// A 256th byte would wrap the 8-bit count to 0, and a full queue would look empty.
static const uint8_t FIFO_MAX_COUNT = 255;

void FIFO_Init(FIFO_Descr* pFifo)
{
    pFifo->count = 0;
    pFifo->in = 0;
    pFifo->out = 0;
}

FIFO_STATUS FIFO_Put(FIFO_Descr* pFifo, uint8_t ch)
{
    if (pFifo->count == FIFO_MAX_COUNT)
        return FIFO_ERROR;
    pFifo->buff[pFifo->in++] = ch;
    pFifo->count++;
    return FIFO_OK;
}

FIFO_STATUS FIFO_Get(FIFO_Descr* pFifo, uint8_t* ch)
{
    if (pFifo->count == 0)
        return FIFO_ERROR;
    *ch = pFifo->buff[pFifo->out++];
    pFifo->count--;
    return FIFO_OK;
}

int FIFO_IsEmpty(const FIFO_Descr* pFifo) { return pFifo->count == 0 ? 1 : 0; }

int FIFO_Room(const FIFO_Descr* pFifo) { return FIFO_MAX_COUNT - pFifo->count; }
