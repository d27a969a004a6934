// The panoramic window looped on the rig, with the frequencies at which the load was
// measured recorded and the window's polls of the panel counted.
#pragma once

#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "rig.h"

// The load on the antenna port, noting each frequency the front end measures it at.
class RecordingLoad : public vboard::Load
{
public:
    struct Query
    {
        double hz;
        vboard::Picos at;
    };

    RecordingLoad(const vboard::Board& board, const std::string& description);
    std::complex<double> impedance(double hz) const override;
    std::string describe() const override { return inner_->describe(); }
    // The load's impedance, without noting the question.
    std::complex<double> model(double hz) const { return inner_->impedance(hz); }
    const std::vector<Query>& queries() const { return queries_; }

private:
    const vboard::Board& board_;
    std::unique_ptr<vboard::Load> inner_;
    mutable std::vector<Query> queries_;
};

class PanoramicRig
{
public:
    // Taps go on the sweep points' columns: x = kPlotX + point.
    static constexpr int kPlotX = 40;
    static constexpr int kPoints = 250;

    explicit PanoramicRig(const std::string& load = "r:50");

    // F1 in kHz and the span code in the backup registers, as a previous visit left them.
    void storeSettings(uint32_t f1, uint16_t span);
    uint32_t storedF1();
    uint16_t storedSpan();

    // Powers on and waits until the window shows its empty grid.
    void start();
    // The rig's tap, held for exactly `polls` polls of the window, then time for what it
    // started.
    void tap(int x, int y, int polls = 1, vboard::Picos after = vboard::millis(300));
    // Taps "run scan" and waits for the sweep and its graph; or the two halves.
    void scan();
    void startScan(int x = 250, int y = 210);
    void finishScan();
    // The times at which the window finished reading the panel, one per poll that saw it.
    const std::vector<vboard::Picos>& pollsSeen() const { return pollsSeen_; }
    // How often the window function has returned.
    int exits() const;

    std::string text(FONTS font, uint16_t fg, int x, int y) const { return rig.text(font, fg, x, y); }
    // The blue title line of the VSWR and R/X graphs, and of the Smith chart.
    std::string graphTitle() const { return text(FONT_FRAN, LCD_BLUE, kPlotX, 0); }
    std::string smithTitle() const { return text(FONT_FRAN, LCD_BLUE, 0, 0); }
    // The cursor's yellow read-out line.
    std::string readout() const { return text(FONT_SDIGITS, LCD_YELLOW, kPlotX, 232); }
    int count(uint16_t colour) const { return rig.count(colour); }
    bool shows(int x, int y, uint16_t colour) const { return rig.shows(x, y, colour); }
    void screenshot(const std::string& name) const { rig.screenshot(name); }

    Rig rig;
    vboard::Board& board;
    RecordingLoad load;
    qorax_sim::Instrument& instrument;
    vboard::LcdController& lcd;
    vboard::Tsc2046& touch;

private:
    std::vector<vboard::Picos> pollsSeen_;
    size_t scanFrom_ = 0;
};
