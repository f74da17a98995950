// The picture of a check (plot.h) from the check's results (check.h): the song's lanes
// and notes as the ROL player plays them, and a band for each CMF player family of the
// table, in its order.
#pragma once

#include <string>
#include <vector>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/players/check.h"
#include "rol2cmf/players/plot.h"
#include "rol2cmf/formats/rol.h"

namespace tambrilo::rol2cmf {

struct PlotFiles {
  CheckNames names;  // the song and the CMF as typed, the --driver value of a conversion
  std::string bank;
  // The family the CMF was made for: known for the conversion, null for a CMF given.
  const PlayerFamily* writtenFor = nullptr;
};

// extras: the CMF's notes the song does not have, as the check found them.
Plot PlotOfCheck(const RolSong& song, const Bank& bank, const CmfCheck& check,
                 const std::vector<ExtraNote>& extras, const PlotFiles& files);

}  // namespace tambrilo::rol2cmf
