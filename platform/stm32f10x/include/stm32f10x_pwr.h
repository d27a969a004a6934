/*
 * Opens and closes write access to the backup registers.
 */
#ifndef STM32F10X_PWR_H_
#define STM32F10X_PWR_H_

void PWR_BackupAccessCmd(FunctionalState state);

#endif
