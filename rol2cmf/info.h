// The summary printed by --info: what a user wants to know before converting.
#pragma once

#include <string>

#include "bnk.h"
#include "rol.h"

namespace rol2cmf {

// bank may be null (none found); bankLabel names it in the text.
std::string describe_song(const RolSong& song, const Bank* bank, const std::string& bankLabel);

}  // namespace rol2cmf
