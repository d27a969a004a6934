/*
 * Puts the analyzer's chips on the board and joins them to the analog front end and the load on
 * its port. A change of load or jumper first lets the converter catch up, then alters the front
 * end it samples. The touch calibration is read and written directly in the flash cells.
 */
#include "instrument.h"

#include <cstring>

#include "storage_map.h"

namespace qorax_sim
{
namespace
{
vboard::FrontEndOptions frontEndOptions(const InstrumentConfig& config)
{
    vboard::FrontEndOptions options;
    options.imperfect = !config.idealFrontEnd;
    options.noiseSigma = config.noiseSigma;
    return options;
}
vboard::Adc& addConverters(vboard::Board& board, vboard::AnalogFrontEnd& frontEnd)
{
    board.add<vboard::Dma>();
    return board.add<vboard::Adc>(frontEnd);
}
} // namespace

// Members are initialised in the order the class declares them. The load is parsed before a chip
// is added, so a bad description leaves the board untouched, and the front end exists before the
// converter that samples it.
Instrument::Instrument(vboard::Board& board, const InstrumentConfig& config)
    : board_(board),
      load_(vboard::parseLoad(config.load)),
      loadDescription_(config.load),
      synth_(board.add<vboard::Si5351a>()),
      lcd_(board.add<vboard::LcdController>(config.lcd)),
      touch_(board.add<vboard::Tsc2046>(config.panel)),
      serial_(board.add<vboard::Usart3>()),
      frontEnd_(std::make_unique<vboard::AnalogFrontEnd>(synth_, load_.get(), frontEndOptions(config))),
      adc_(addConverters(board, *frontEnd_))
{
}

Instrument::~Instrument() { board_.powerOff(); }

void Instrument::setLoad(const std::string& description) { setLoad(vboard::parseLoad(description), description); }

void Instrument::setLoad(std::unique_ptr<vboard::Load> load, const std::string& description)
{
    // The converter works out its samples only when someone looks; those due so far
    // were taken with the old load.
    adc_.catchUp();
    // The front end gets the new pointer before load_ destroys the old load, so it is not left
    // pointing at a freed one.
    frontEnd_->setLoad(load.get());
    load_ = std::move(load);
    loadDescription_ = description;
}

void Instrument::setJumper(vboard::Jumper position)
{
    adc_.catchUp();
    frontEnd_->setJumper(position);
}

bool Instrument::touchCalibrated() const
{
    // As the firmware judges it: the first word, xmin, programmed last, must be a possible
    // reading.
    const uint8_t* page = board_.flash().cells() + (qorax_storage::kTouchPage - vboard::Flash::kBase);
    // Low byte first. An erased page reads 0xFFFFFFFF, which is above 4095 and so counts as not
    // calibrated.
    const uint32_t xmin = page[0] | page[1] << 8 | page[2] << 16 | static_cast<uint32_t>(page[3]) << 24;
    return xmin >= 1 && xmin <= 4095;
}

void Instrument::storeIdealTouchCalibration()
{
    uint8_t* page = board_.flash().cells() + (qorax_storage::kTouchPage - vboard::Flash::kBase);
    // Bytes after the record stay 0xFF, as in erased flash.
    std::memset(page, 0xFF, vboard::Flash::kPageSize);
    for (uint32_t word : vboard::idealCalibration(touch_.panel()).words())
        for (int b = 0; b < 4; b++)
            *page++ = static_cast<uint8_t>(word >> (8 * b));
}
} // namespace qorax_sim
