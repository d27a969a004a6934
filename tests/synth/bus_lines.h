// A logic analyser on the two-wire bus PB8 (SDA) / PB9 (SCL).
#pragma once

#include <memory>
#include <vector>

#include "mcu/board.h"

struct BusClock
{
    bool sda;           // SDA while SCL was high
    bool stable;        // SDA did not change while SCL was high
    vboard::Picos rise; // when SCL rose
};

class BusLines
{
public:
    static constexpr int kSda = 8;
    static constexpr int kScl = 9;

    explicit BusLines(vboard::Board& board) : board_(board)
    {
        for (int pin : {kSda, kScl})
            board.gpio('B').watch(pin, [log = log_, &board, pin](bool level) {
                if (log->recording)
                    log->edges.push_back({board.now(), pin, level});
            });
    }

    void record()
    {
        log_->edges.clear();
        startSda_ = board_.gpio('B').level(kSda);
        startScl_ = board_.gpio('B').level(kScl);
        log_->recording = true;
    }

    // The SCL-high periods since record(), in order (one already going on counts).
    std::vector<BusClock> clocks() const
    {
        std::vector<BusClock> out;
        bool sda = startSda_, scl = startScl_;
        if (scl)
            out.push_back({sda, true, 0});
        for (const Edge& e : log_->edges)
        {
            if (e.pin == kScl)
            {
                scl = e.level;
                if (scl)
                    out.push_back({sda, true, e.at});
            }
            else
            {
                sda = e.level;
                if (scl && !out.empty())
                    out.back().stable = false;
            }
        }
        return out;
    }

    // The shortest time between two successive line changes since record().
    vboard::Picos shortestHold() const
    {
        vboard::Picos shortest = ~vboard::Picos{0};
        for (size_t i = 1; i < log_->edges.size(); i++)
            shortest = std::min(shortest, log_->edges[i].at - log_->edges[i - 1].at);
        return shortest;
    }

    vboard::Picos lastChange() const { return log_->edges.empty() ? 0 : log_->edges.back().at; }

private:
    struct Edge
    {
        vboard::Picos at;
        int pin;
        bool level;
    };
    struct Log
    {
        bool recording = false;
        std::vector<Edge> edges;
    };

    vboard::Board& board_;
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
    bool startSda_ = true;
    bool startScl_ = true;
};
