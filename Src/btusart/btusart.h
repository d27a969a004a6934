#ifndef BTUSART_H_
#define BTUSART_H_

#include <stdint.h>

// The Bluetooth serial module on USART3: 9600 baud 8N1, interrupt-driven, with a
// receive and a transmit queue of 255 bytes each.
void BTUSART_Init(void);
int BTUSART_Putchar(int ch);
int BTUSART_Getchar(void);
int BTUSART_PutBytes(const unsigned char* bytes, int len);
int BTUSART_PutString(const char* str);
int BTUSART_IsTxBusy(void);
// Waits until the transmit queue takes `len` bytes without dropping any, or until the
// line is idle (its queue empty), whichever comes first.
void BTUSART_WaitTxRoom(int len);

// Bytes lost because a queue was full, for diagnostics.
uint32_t BTUSART_RxOverflowCount(void);
uint32_t BTUSART_TxOverflowCount(void);

extern "C" void USART3_IRQHandler(void);

#endif
