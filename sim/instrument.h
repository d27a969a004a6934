// The whole analyzer on a virtual board: the chips around the microcontroller, the
// analog front end and the load on the antenna port.
#pragma once

#include <memory>
#include <string>

#include "mcu/adc.h"
#include "analog/analog_front_end.h"
#include "analog/load.h"
#include "analog/load_description.h"
#include "mcu/board.h"
#include "mcu/dma.h"
#include "chips/lcd_controller.h"
#include "chips/si5351a.h"
#include "chips/tsc2046.h"
#include "mcu/usart.h"

namespace qorax_sim
{
struct InstrumentConfig
{
    std::string load = vboard::kDefaultAntennaLoad; // a load description of analog/README.md
    bool idealFrontEnd = false;                     // only noise, no bridge or path errors
    double noiseSigma = vboard::FrontEndOptions{}.noiseSigma; // ADC counts
    vboard::TouchPanel panel;
    vboard::LcdControllerOptions lcd;
};

class Instrument
{
public:
    // Adds the chips to `board`, which must not be running yet. Throws vboard::LoadError
    // for a bad load description.
    Instrument(vboard::Board& board, const InstrumentConfig& config);
    // Switches the board off first: its ADC samples the front end owned here.
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    vboard::Si5351a& synth() { return synth_; }
    vboard::LcdController& lcd() { return lcd_; }
    vboard::Tsc2046& touch() { return touch_; }
    vboard::Usart3& serial() { return serial_; }
    vboard::AnalogFrontEnd& frontEnd() { return *frontEnd_; }
    const vboard::Load& load() const { return *load_; }
    const std::string& loadDescription() const { return loadDescription_; }
    // What the load on the port has to tell a person (an s1p file measured outside its
    // data, say); empty when nothing.
    std::string loadNotice() const { return load_->notice(); }

    // What a person does on the bench while the instrument runs; call between slices of
    // virtual time. The change holds from the board's present moment on: conversions
    // made before it keep what was on the port then. setLoad throws vboard::LoadError
    // for a bad description and keeps the load that is on the port.
    void setLoad(const std::string& description);
    // The same for a load read already (a file is read off the firmware's thread).
    void setLoad(std::unique_ptr<vboard::Load> load, const std::string& description);
    void setJumper(vboard::Jumper position);
    vboard::Jumper jumper() const { return frontEnd_->jumper(); }

    // Stores the calibration a user would make with perfect taps into the touch page,
    // straight into the flash cells, as if the panel had been calibrated once.
    void storeIdealTouchCalibration();
    // Whether the touch page holds a record the firmware takes for a calibration, which
    // it otherwise asks for at power-on.
    bool touchCalibrated() const;

private:
    vboard::Board& board_;
    std::unique_ptr<vboard::Load> load_;
    std::string loadDescription_;
    vboard::Si5351a& synth_;
    vboard::LcdController& lcd_;
    vboard::Tsc2046& touch_;
    vboard::Usart3& serial_;
    std::unique_ptr<vboard::AnalogFrontEnd> frontEnd_;
    vboard::Adc& adc_;
};
} // namespace qorax_sim
