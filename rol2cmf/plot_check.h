// The picture of a check (plot.h) from the check's results (check.h): the song's lanes
// and notes as the ROL player plays them, and a band for each CMF player family.
#pragma once

#include <optional>
#include <string>

#include "rol2cmf/bnk.h"
#include "rol2cmf/check.h"
#include "rol2cmf/plot.h"
#include "rol2cmf/rol.h"

namespace tambrilo::rol2cmf {

struct PlotFiles {
  std::string song, bank, cmf;  // as the user named them
  // The family the CMF was made for: known for the conversion, not for a CMF from elsewhere.
  std::optional<PlayerFamily> writtenFor;
};

Plot PlotOfCheck(const RolSong& song, const Bank& bank, const CmfCheck& check, const PlotFiles& files);

}  // namespace tambrilo::rol2cmf
