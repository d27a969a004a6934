// The measurement chain on a powered virtual board: the Si5351A on its bus, the analog
// front end between the synthesizer and the ADC pins, the ADC pair and DMA1; the tick,
// the synthesizer driver and the measurement engine initialised in start-up order.
#pragma once

#include <optional>

#include "adc.h"
#include "analog/analog_front_end.h"
#include "bkup/bkup.h"
#include "board.h"
#include "dma.h"
#include "dsp/dsp.h"
#include "firmware_image.h"
#include "si5351/si5351.h"
#include "si5351a.h"
#include "tick.h"

class MeasureRig
{
public:
    explicit MeasureRig(vboard::FrontEndOptions frontEndOptions = {},
                        std::optional<vboard::PersistentState> state = std::nullopt)
        : board(qorax_host::withFirmware(options(std::move(state)))),
          synth(board.add<vboard::Si5351a>()),
          frontEnd(synth, nullptr, frontEndOptions),
          adc(board.add<vboard::Adc>(frontEnd)),
          dma(board.add<vboard::Dma>())
    {
    }

    // What main does before the first measurement, without the display and touch.
    void powerUp()
    {
        startTick();
        BKUP_Init();
        si5351_init();
        DSP_Init();
    }

    vboard::Board board;
    vboard::Si5351a& synth;
    vboard::AnalogFrontEnd frontEnd;
    vboard::Adc& adc;
    vboard::Dma& dma;

private:
    static vboard::BoardOptions options(std::optional<vboard::PersistentState> state)
    {
        vboard::BoardOptions o;
        o.state = std::move(state);
        return o;
    }
};
