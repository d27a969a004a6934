// The standards' tolerance through the three-term model, against the model itself solved
// anew with the standards moved: the closed-form shares, and the coverage of the stated
// uncertainty over many draws of the standards.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "pc/calibration_uncertainty.h"
#include "pc/quantities.h"

namespace qorax
{
namespace
{
// The three-term model m = e00 + Γ m e11 + Γ Δe (Δe = e01 - e00 e11) fitted to raw readings
// of three standards taken at their nominal reflections; corrects raw readings.
class ThreeTermModel
{
public:
    ThreeTermModel(const std::array<std::complex<double>, 3>& raw, const std::array<std::complex<double>, 3>& nominal)
    {
        // Cramer's rule on rows [1, Γ m, Γ] · [e00, e11, Δe] = m.
        auto det = [](const std::array<std::array<std::complex<double>, 3>, 3>& a) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        std::array<std::array<std::complex<double>, 3>, 3> rows;
        for (size_t i = 0; i < 3; ++i)
            rows[i] = {1.0, nominal[i] * raw[i], nominal[i]};
        const std::complex<double> d = det(rows);
        for (size_t k = 0; k < 3; ++k)
        {
            auto replaced = rows;
            for (size_t i = 0; i < 3; ++i)
                replaced[i][k] = raw[i];
            terms_[k] = det(replaced) / d;
        }
    }
    std::complex<double> corrected(std::complex<double> m) const { return (m - terms_[0]) / (m * terms_[1] + terms_[2]); }

private:
    std::array<std::complex<double>, 3> terms_;
};

// A front end's own errors: what the instrument reads raw for a true reflection.
std::complex<double> raw(std::complex<double> gamma)
{
    const std::complex<double> e00(0.05, -0.03), e11(0.1, 0.08), e01(0.8, 0.2);
    return e00 + e01 * gamma / (1.0 - e11 * gamma);
}

// The reading of a load of reflection `truth` after calibrating with standards off by `fractions`.
std::complex<double> reading(std::complex<double> truth, const Standards& standards, const std::array<double, 3>& fractions)
{
    std::array<std::complex<double>, 3> rawStandards, nominal;
    for (size_t i = 0; i < 3; ++i)
    {
        nominal[i] = reflection(standards.ohms[i]);
        rawStandards[i] = raw(reflection(standards.ohms[i] * (1 + fractions[i])));
    }
    return ThreeTermModel(rawStandards, nominal).corrected(raw(truth));
}

const std::complex<double> kChart[] = {{0, 0},    {0.3, 0},   {-0.3, 0.2}, {0, 0.6},     {0.5, -0.5},
                                       {-0.8, 0}, {0.9, 0.3}, {0, -0.95},  {-0.6, -0.7}, {0.99, 0}};

TEST(CalibrationUncertainty, SharesAreTheModelSolvedAgain)
{
    const Standards standards;
    for (size_t moved = 0; moved < 3; ++moved)
        for (std::complex<double> truth : kChart)
        {
            std::array<double, 3> fractions{0, 0, 0};
            fractions[moved] = 1e-5;
            const double r = standards.ohms[moved];
            const std::complex<double> shift =
                reflection(r * (1 + fractions[moved])) - reflection(r);
            const std::complex<double> read = reading(truth, standards, fractions);
            // The reading is off by the standard's shift times its share, the other way.
            const std::complex<double> predicted = -standardSensitivities(read, standards)[moved] * shift;
            EXPECT_NEAR(std::abs(read - truth - predicted), 0, 1e-4 * std::abs(shift)) << moved << " " << truth;
        }
}

TEST(CalibrationUncertainty, CoversNineteenReadingsInTwentyAndNoMore)
{
    for (const Standards& standards : {Standards{{5, 50, 500}, 0.01}, Standards{{0, 50, 99999}, 0.05},
                                       Standards{{10, 50, 333}, 0.002}})
    {
        SCOPED_TRACE(standards.ohms[0]);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> within(-standards.tolerance, standards.tolerance);
        std::vector<double> errors, stated;
        size_t covered = 0;
        for (int draw = 0; draw < 400; ++draw)
        {
            const std::array<double, 3> fractions{within(rng), within(rng), within(rng)};
            for (std::complex<double> truth : kChart)
            {
                const std::complex<double> read = reading(truth, standards, fractions);
                errors.push_back(std::abs(std::abs(read) - std::abs(truth)));
                stated.push_back(gammaMagnitudeUncertainty(read, standards, 0, 1));
                covered += errors.back() <= stated.back();
            }
        }
        auto p95 = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() * 95 / 100];
        };
        EXPECT_GE(static_cast<double>(covered) / errors.size(), 0.95);
        EXPECT_LE(p95(stated), 3 * p95(errors));
    }
}

TEST(CalibrationUncertainty, SpreadAddsToTheTolerance)
{
    const Standards none{{5, 50, 500}, 0};
    // The mean's own scatter and about one reading's spread of calibration noise.
    EXPECT_NEAR(gammaMagnitudeUncertainty({0.5, 0}, none, 0.001, 4), 2 * 0.001 * std::sqrt(1.25), 1e-12);
    EXPECT_GT(gammaMagnitudeUncertainty({0.5, 0}, Standards{{5, 50, 500}, 0.01}, 0.001, 4),
              gammaMagnitudeUncertainty({0.5, 0}, none, 0.001, 4));
}
}  // namespace
}  // namespace qorax
