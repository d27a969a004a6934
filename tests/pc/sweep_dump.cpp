// qorax_sweep_dump FILE: "partial 0|1", then per reading "hz re(Γ) im(Γ) uncorrected sd_gamma
// sd_phase_deg"; a bad file's message on stderr and status 2.
#include <cstdio>
#include <iostream>

#include "pc/errors.h"
#include "pc/quantities.h"
#include "pc/sweep_files.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: qorax_sweep_dump FILE\n";
        return 2;
    }
    try
    {
        const qorax::Sweep sweep = qorax::readSweep(argv[1]);
        std::printf("partial %d\n", sweep.partial ? 1 : 0);
        for (const qorax::Reading& r : sweep.points)
        {
            const std::complex<double> gamma = qorax::reflection(r.z, sweep.referenceOhms);
            std::printf("%.3f %.9f %.9f %d %.9f %.6f\n", r.hz, gamma.real(), gamma.imag(), r.uncorrected ? 1 : 0,
                        r.gammaMagStdDev, r.gammaPhaseStdDevDeg);
        }
    }
    catch (const qorax::InputError& e)
    {
        std::cerr << e.what() << "\n";
        return 2;
    }
    return 0;
}
