// The settings the backup battery keeps, by name, on a board before power-on or after a
// run, in the firmware's encodings.
#pragma once

#include <cstdint>

#include "mcu/backup.h"
#include "sim/storage_map.h"

class Settings
{
public:
    explicit Settings(vboard::BackupDomain& backup) : backup_(backup) {}

    uint32_t measurementHz() const { return pair(qorax_storage::kMeasurementHz); }
    void setMeasurementHz(uint32_t hz) { setPair(qorax_storage::kMeasurementHz, hz); }
    uint32_t generatorHz() const { return pair(qorax_storage::kGeneratorHz); }
    void setGeneratorHz(uint32_t hz) { setPair(qorax_storage::kGeneratorHz, hz); }
    uint32_t panoramicF1() const { return pair(qorax_storage::kPanoramicF1); }
    uint16_t panoramicSpan() const { return backup_.data(qorax_storage::kPanoramicSpan); }
    void setPanoramic(uint32_t f1, uint16_t span)
    {
        setPair(qorax_storage::kPanoramicF1, f1);
        backup_.setData(qorax_storage::kPanoramicSpan, span);
    }
    // As stored, without the firmware's limits.
    int crystalCorrection() const
    {
        return int{backup_.data(qorax_storage::kCrystalCorrection)} - qorax_storage::kCrystalOffset;
    }
    void setCrystalCorrection(int correction)
    {
        backup_.setData(qorax_storage::kCrystalCorrection,
                        static_cast<uint16_t>(correction + qorax_storage::kCrystalOffset));
    }
    // None stored: the synthesizer runs on its crystal's nominal frequency.
    void clearCrystalCorrection() { backup_.setData(qorax_storage::kCrystalCorrection, qorax_storage::kCrystalUnset); }

private:
    uint32_t pair(int low) const { return backup_.data(low) | static_cast<uint32_t>(backup_.data(low + 1)) << 16; }
    void setPair(int low, uint32_t value)
    {
        backup_.setData(low, static_cast<uint16_t>(value));
        backup_.setData(low + 1, static_cast<uint16_t>(value >> 16));
    }

    vboard::BackupDomain& backup_;
};
