// CSV sweeps: a header, then rows of MHz,R,X as the instrument replies (other analyzer
// programs import only those); all columns add SWR, return loss, |Z|, |Γ|, its phase, their
// spread and the uncorrected mark. A cut-short sweep ends in a "# partial: ..." line.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "sweep.h"

namespace qorax
{
void writeCsvRows(const Sweep& sweep, std::ostream& out, bool allColumns);
// The same piece by piece, for rows written as they are measured.
void writeCsvHeader(std::ostream& out, bool allColumns);
void writeCsvRow(std::ostream& out, const Reading& reading, double referenceOhms, bool allColumns);
// The partial mark of a cut-short sweep; nothing for a whole one.
void writeCsvEnd(std::ostream& out, const Sweep& sweep);
// Our own files, and headerless or headed frequency,R,X rows of other programs (the unit
// from the header: Hz, kHz, MHz or GHz; MHz without one). `name` labels errors.
Sweep readCsvSweep(std::istream& in, const std::string& name);
}  // namespace qorax
