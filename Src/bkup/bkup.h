/*
 * Declares raw access to the backup registers by logical index and the loads and saves of settings
 * built on it.
 */
#ifndef BKUP_H_
#define BKUP_H_

#include <stdint.h>

void BKUP_Init(void);
void BKUP_Write16(int reg, uint16_t data);
uint16_t BKUP_Read16(int reg);

uint32_t BKUP_LoadFMeas(void);
void BKUP_SaveFMeas(uint32_t fMeas);
uint32_t BKUP_LoadFGen(void);
void BKUP_SaveFGen(uint32_t fGen);
uint32_t BKUP_LoadPanF1(void);
uint16_t BKUP_LoadSpan(void);
void BKUP_SaveF1Span(uint32_t f1, int span);
int BKUP_LoadXtalCorr(void);
void BKUP_SaveXtalCorr(int corr);

#endif
