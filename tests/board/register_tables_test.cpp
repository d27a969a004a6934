// Each model's register table against the firmware's register blocks (stm32f10x.h) and the
// peripheral library's bits, which were written from the reference manual apart from it: a
// register at the wrong offset or a field at the wrong bit shows here by name.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

#include "mcu/adc.h"
#include "mcu/backup.h"
#include "mcu/debug_port.h"
#include "mcu/dma.h"
#include "mcu/flash.h"
#include "mcu/fsmc.h"
#include "mcu/gpio.h"
#include "mcu/interrupts.h"
#include "mcu/rcc.h"
#include "mcu/systick.h"
#include "mcu/usart.h"
#include "stm32f10x.h"

using namespace vboard;

namespace
{
// Binds by reference and takes only the address, so no register is read and no read side effect is
// triggered. Array members work too and give the address of their first element. The detour
// through uintptr_t lets the narrowing to 32 bits compile where pointers are wider.
template <typename T>
uint32_t addressOf(const T& reg)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&reg));
}

// Pairs a register of the model with its address in the firmware's view. It holds a reference, so
// the register must outlive the check.
struct Placement
{
    const Register& reg;
    uint32_t address; // where the firmware's register block puts it
};

// Adds the model's base to each offset and compares full addresses, so a wrong base fails every
// row while a wrong offset fails just its own. The expectations are non-fatal, and one run reports
// all misplaced registers.
void expectPlaced(uint32_t base, std::initializer_list<Placement> placements)
{
    for (const Placement& p : placements)
        EXPECT_EQ(base + p.reg.offset, p.address) << p.reg.name;
}

// Pairs a field with a library constant that must have every bit of that field set, because whole
// masks are compared.
struct Bits
{
    const Field& field;
    uint32_t mask; // the peripheral library's
};

// Compares position and width together. For a field of several bits this works only with the
// constant that selects its highest value; other values are checked through the field's of(),
// which shifts a value into place.
void expectBits(std::initializer_list<Bits> bits)
{
    for (const Bits& b : bits)
        EXPECT_EQ(b.field.mask(), b.mask) << b.field.name;
}

TEST(RegisterTables, Usart3)
{
    using namespace usart;
    expectPlaced(Usart3::kBase, {{Sr::reg, addressOf(USART3->SR)},
                                 {Dr::reg, addressOf(USART3->DR)},
                                 {Brr::reg, addressOf(USART3->BRR)},
                                 {Cr1::reg, addressOf(USART3->CR1)},
                                 {Cr2::reg, addressOf(USART3->CR2)},
                                 {Cr3::reg, addressOf(USART3->CR3)},
                                 {Gtpr::reg, addressOf(USART3->GTPR)}});
    // The 1.5 stop bits setting is binary 11, so it covers the whole two-bit STOP field. The
    // constants for 1 or 2 stop bits would not.
    expectBits({{Sr::ORE, USART_FLAG_ORE}, {Sr::RXNE, USART_FLAG_RXNE}, {Sr::TC, USART_FLAG_TC}, {Sr::TXE, USART_FLAG_TXE},
                {Cr1::RE, USART_Mode_Rx}, {Cr1::TE, USART_Mode_Tx}, {Cr1::PCE, USART_Parity_Even},
                {Cr1::M, USART_WordLength_9b}, {Cr2::STOP, USART_StopBits_1_5}});
}

TEST(RegisterTables, Rcc)
{
    using namespace rcc;
    expectPlaced(Rcc::kBase, {{Cr::reg, addressOf(RCC->CR)},
                              {Cfgr::reg, addressOf(RCC->CFGR)},
                              {kApb2rstr, addressOf(RCC->APB2RSTR)},
                              {kApb1rstr, addressOf(RCC->APB1RSTR)},
                              {kAhbenr, addressOf(RCC->AHBENR)},
                              {kApb2enr, addressOf(RCC->APB2ENR)},
                              {kApb1enr, addressOf(RCC->APB1ENR)},
                              {kBdcr, addressOf(RCC->BDCR)}});
    // Division by 8 is the setting 11 of the two-bit prescaler, so the constant equals the full
    // mask.
    expectBits({{Cfgr::ADCPRE, RCC_PCLK2_Div8}});
}

TEST(RegisterTables, Gpio)
{
    using namespace gpio;
    // The base comes from the library here, not from the model, so this checks the offsets within
    // a port and says nothing about where the model puts its ports.
    expectPlaced(GPIOB_BASE, {{kCrl, addressOf(GPIOB->CRL)},
                              {kCrh, addressOf(GPIOB->CRH)},
                              {kIdr, addressOf(GPIOB->IDR)},
                              {kOdr, addressOf(GPIOB->ODR)},
                              {Bsrr::reg, addressOf(GPIOB->BSRR)},
                              {kBrr, addressOf(GPIOB->BRR)}});
}

TEST(RegisterTables, SysTickTimer)
{
    using namespace systick;
    expectPlaced(SysTickTimer::kBase, {{Ctrl::reg, addressOf(SysTick->CTRL)},
                                       {Load::reg, addressOf(SysTick->LOAD)},
                                       {kVal, addressOf(SysTick->VAL)},
                                       {Calib::reg, addressOf(SysTick->CALIB)}});
    // RELOAD is compared with the library's 24-bit mask, which pins the width of the counter's
    // reload value as well as its position.
    expectBits({{Ctrl::ENABLE, SysTick_CTRL_ENABLE},
                {Ctrl::TICKINT, SysTick_CTRL_TICKINT},
                {Ctrl::CLKSOURCE, SysTick_CTRL_CLKSOURCE},
                {Load::RELOAD, SysTick_LOAD_RELOAD}});
}

TEST(RegisterTables, DebugPort)
{
    using namespace debug;
    expectPlaced(DebugPort::kCoreDebugBase, {{Dhcsr::reg, addressOf(CoreDebug->DHCSR)}, {Demcr::reg, addressOf(CoreDebug->DEMCR)}});
    expectPlaced(DebugPort::kItmBase, {{Ter::reg, addressOf(ITM->TER)}, {Tcr::reg, addressOf(ITM->TCR)}});
    // The stimulus ports are words starting at the ITM base. The word after the last one must be
    // the block's first reserved word, which ties the model's port count to the block's layout.
    EXPECT_EQ(DebugPort::kItmBase + 4 * kStimulusPorts, addressOf(ITM->reserved0));
    expectBits({{Dhcsr::C_DEBUGEN, CoreDebug_DHCSR_C_DEBUGEN},
                {Demcr::TRCENA, CoreDebug_DEMCR_TRCENA},
                {Tcr::ITMENA, ITM_TCR_ITMENA}});
}

TEST(RegisterTables, FlashInterface)
{
    using namespace flash;
    // The model's interface base is used, so these rows cover the control registers and not the
    // flash memory itself.
    expectPlaced(Flash::kInterfaceBase, {{Acr::reg, addressOf(FLASH->ACR)},
                                         {Keyr::reg, addressOf(FLASH->KEYR)},
                                         {Sr::reg, addressOf(FLASH->SR)},
                                         {Cr::reg, addressOf(FLASH->CR)},
                                         {kAr, addressOf(FLASH->AR)}});
    expectBits({{Sr::BSY, FLASH_FLAG_BSY},
                {Sr::PGERR, FLASH_FLAG_PGERR},
                {Sr::WRPRTERR, FLASH_FLAG_WRPRTERR},
                {Sr::EOP, FLASH_FLAG_EOP},
                {Acr::PRFTBE, FLASH_PrefetchBuffer_Enable}});
    // Two wait states set only one bit of the latency field, so the constant is not the field's
    // mask and the encoded value is compared instead.
    EXPECT_EQ(Acr::LATENCY.of(2), FLASH_Latency_2);
}

TEST(RegisterTables, Dma)
{
    using namespace dma;
    expectPlaced(Dma::kBase, {{Isr::reg, addressOf(DMA1->ISR)}, {kIfcr, addressOf(DMA1->IFCR)}});
    // The channel registers have offsets relative to their channel, not to the controller, so the
    // first channel's address becomes the base for the next group.
    const uint32_t channel1 = Dma::kBase + kFirstChannel;
    expectPlaced(channel1, {{Ccr::reg, addressOf(DMA1_Channel1->CCR)},
                            {Cndtr::reg, addressOf(DMA1_Channel1->CNDTR)},
                            {kCpar, addressOf(DMA1_Channel1->CPAR)},
                            {kCmar, addressOf(DMA1_Channel1->CMAR)}});
    EXPECT_EQ(channel1, DMA1_Channel1_BASE);
    // Only channel 1 is placed register by register. The stride has to equal the size of the
    // library's channel block, or a model that steps by it would drift further off with each
    // higher channel.
    EXPECT_EQ(kChannelStride, sizeof(DMA_Channel_TypeDef));
    // Very high priority is binary 11 and so fills the two-bit PL field. The status flags are
    // those of channel 1, which occupy the lowest four bits of the register.
    expectBits({{Ccr::DIR, DMA_DIR_PeripheralDST},
                {Ccr::CIRC, DMA_Mode_Circular},
                {Ccr::PINC, DMA_PeripheralInc_Enable},
                {Ccr::MINC, DMA_MemoryInc_Enable},
                {Ccr::PL, DMA_Priority_VeryHigh},
                {Ccr::MEM2MEM, DMA_M2M_Enable},
                {Isr::GIF, DMA1_FLAG_GL1},
                {Isr::TCIF, DMA1_FLAG_TC1},
                {Isr::HTIF, DMA1_FLAG_HT1},
                {Isr::TEIF, DMA1_FLAG_TE1}});
    // The size fields encode 0, 1 and 2 for 8, 16 and 32 bits. Neither constant fills its two-bit
    // field, so values are compared, not masks.
    EXPECT_EQ(Ccr::PSIZE.of(1), DMA_PeripheralDataSize_HalfWord);
    EXPECT_EQ(Ccr::MSIZE.of(2), DMA_MemoryDataSize_Word);
}

TEST(RegisterTables, Adc)
{
    using namespace adc;
    // Lists the registers in ascending address order. The model's table is matched by index, so
    // both must keep the same order and a register added to one has to be added to the other at
    // the same place.
    const reg32_t* blockOrder[] = {&ADC1->SR,   &ADC1->CR1,  &ADC1->CR2,  &ADC1->SMPR1, &ADC1->SMPR2, &ADC1->JOFR1,
                                   &ADC1->JOFR2, &ADC1->JOFR3, &ADC1->JOFR4, &ADC1->HTR,   &ADC1->LTR,   &ADC1->SQR1,
                                   &ADC1->SQR2, &ADC1->SQR3, &ADC1->JSQR, &ADC1->JDR1,  &ADC1->JDR2,  &ADC1->JDR3,
                                   &ADC1->JDR4, &ADC1->DR};
    // Fatal on purpose: the loop is bounded by the model's table but also indexes blockOrder, and
    // a longer table would read past its end.
    ASSERT_EQ(std::size(kTable), std::size(blockOrder));
    for (std::size_t i = 0; i < std::size(kTable); i++)
        EXPECT_EQ(Adc::kAdc1Base + kTable[i].offset, addressOf(*blockOrder[i])) << kTable[i].name;
    // The second converter is checked by its base alone; the register offsets were compared on the
    // first.
    EXPECT_EQ(Adc::kAdc2Base, ADC2_BASE);
    expectBits({{Cr2::ALIGN, ADC_DataAlign_Left}});
    EXPECT_EQ(Cr1::DUALMOD.of(Cr1::kRegularSimultaneous), ADC_Mode_RegSimult);
    EXPECT_EQ(Cr2::EXTSEL.of(Cr2::kSoftwareTrigger), ADC_ExternalTrigConv_None);
}

TEST(RegisterTables, InterruptController)
{
    // Counterpart of Placement for register arrays, which have a type of their own and an extent
    // in bytes besides the offset.
    struct ArrayPlacement
    {
        const RegisterArray& array;
        uint32_t address;
    };
    const ArrayPlacement placements[] = {
        {nvic::kIser, addressOf(NVIC->ISER)}, {nvic::kIcer, addressOf(NVIC->ICER)},
        {nvic::kIspr, addressOf(NVIC->ISPR)}, {nvic::kIcpr, addressOf(NVIC->ICPR)},
        {nvic::kIp, addressOf(NVIC->IP)},
    };
    // This loop checks where each array starts. Its length is a separate matter, compared below
    // for the priority bytes.
    for (const ArrayPlacement& p : placements)
        EXPECT_EQ(InterruptController::kNvicBase + p.array.offset, p.address) << p.array.name;
    EXPECT_EQ(InterruptController::kNvicBase, NVIC_BASE);
    EXPECT_EQ(nvic::kIp.bytes, sizeof NVIC->IP);
    expectPlaced(InterruptController::kScbBase, {{scb::Cpuid::reg, addressOf(SCB->CPUID)},
                                                 {scb::Icsr::reg, addressOf(SCB->ICSR)},
                                                 {scb::Aircr::reg, addressOf(SCB->AIRCR)}});
    // The system handler priorities are an array too, so they can't go into the list above; start
    // and size are checked separately.
    EXPECT_EQ(InterruptController::kScbBase + scb::kShp.offset, addressOf(SCB->SHP));
    EXPECT_EQ(scb::kShp.bytes, sizeof SCB->SHP);
}

// The data registers form two runs with a gap between DR10 and DR11, so each run is pinned at both
// ends. Registers are 4 bytes apart, and the last one starts at offset + bytes - 4: ten registers
// from offset 4 take 40 bytes and end with DR10 at 40. The library's BKP_DR constants are offsets,
// which is why BKP_BASE is added.
TEST(RegisterTables, BackupDomain)
{
    EXPECT_EQ(BackupDomain::kBkpBase + bkp::kDr1To10.offset, BKP_BASE + BKP_DR1);
    EXPECT_EQ(BackupDomain::kBkpBase + bkp::kDr1To10.offset + bkp::kDr1To10.bytes - 4, BKP_BASE + BKP_DR10);
    EXPECT_EQ(BackupDomain::kBkpBase + bkp::kDr11To42.offset, BKP_BASE + BKP_DR11);
    EXPECT_EQ(BackupDomain::kBkpBase + bkp::kDr11To42.offset + bkp::kDr11To42.bytes - 4, BKP_BASE + BKP_DR42);
    EXPECT_EQ(BackupDomain::kPwrBase + pwr::Cr::reg.offset, addressOf(PWR->CR));
    expectBits({{pwr::Cr::DBP, PWR_CR_DBP}});
}

// The library splits these registers into two blocks, Bank1 and Bank1E, while the model reaches
// both from one base. The second offset therefore includes the distance between the blocks. Sizes
// are compared as well, since a matching start would not reveal an array that is too short.
TEST(RegisterTables, Fsmc)
{
    EXPECT_EQ(Fsmc::kRegistersBase + fsmc::kBtcr.offset, addressOf(FSMC_Bank1->BTCR));
    EXPECT_EQ(fsmc::kBtcr.bytes, sizeof FSMC_Bank1->BTCR);
    EXPECT_EQ(Fsmc::kRegistersBase + fsmc::kBwtr.offset, addressOf(FSMC_Bank1E->BWTR));
    EXPECT_EQ(fsmc::kBwtr.bytes, sizeof FSMC_Bank1E->BWTR);
}
}  // namespace
